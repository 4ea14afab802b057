#include "ui/form2.h"

#include "hosts/hostlisteditormodel.h"
#include "hosts/hostlistfile.h"
#include "ui/errorbox.h"
#include "ui/fittext.h"
#include "ui/form1.h"
#include "ui/hosttablemodel.h"
#include "ui/listedit.h"
#include "ui/singlelinevalidator.h"
#include "ui/twips.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <limits>

namespace {

const QString caption = QStringLiteral("Liste des adresses");

// Draws the tab characters of a row as blanks up to the next stop, every 8
// characters: with the fixed-pitch font the descriptions fall in one column.
class TabStopDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int tabWidth = 8;

    QString displayText(const QVariant &value, const QLocale &) const override
    {
        const QString text = value.toString();
        QString shown;
        shown.reserve(text.size() + 32);
        for (const QChar c : text) {
            if (c == u'\t')
                shown += QString(tabWidth - shown.size() % tabWidth, u' ');
            else
                shown += c;
        }
        return shown;
    }
};

}

Form2::Form2(Context &ctx, Form1 *mainWindow, QWidget *parent)
    : QDialog(parent), ctx_(ctx), mainWindow_(mainWindow)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(caption);
    // Fixed tool window: small title bar with a close box only, no task bar entry.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    setModal(true);
    setSizeGripEnabled(false);
    buildControls();

    const QSize client(twips::toPixels(6840), twips::toPixels(7395));
    setFixedSize(client);
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame(QPoint(), client);
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    Form_Load();
}

Form2::~Form2() = default;

void Form2::place(QWidget *control, const QRectF &tw)
{
    twips_[control] = tw;
    control->setGeometry(twips::toPixels(tw));
}

void Form2::buildControls()
{
    Label1 = new QLabel(QStringLiteral("IP :"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    place(Label1, {120, 120, 375, 255});

    Label2 = new QLabel(QStringLiteral("Description :"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    place(Label2, {2040, 120, 975, 255});
    fitTextToWidth(Label2);

    // Created in Tab order.
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    place(Text1, {480, 120, 1455, 285});

    Text2 = new QLineEdit(this);
    Text2->setObjectName(QStringLiteral("Text2"));
    place(Text2, {3000, 120, 1455, 285});

    Command1 = new QPushButton(QStringLiteral("Ajouter"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);
    place(Command1, {4680, 120, 855, 255});

    listModel = new HostListEditorModel(this);
    List1 = new QListView(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setModel(listModel);
    List1->setItemDelegate(new TabStopDelegate(List1));
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List1->setUniformItemSizes(true);
    List1->setWordWrap(false);
    List1->setTextElideMode(Qt::ElideNone);
    List1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Where Courier New is missing, the system's stand-in for it (or any
    // fixed-pitch font) keeps the columns.
    QFont courier;
    courier.setFamilies({QStringLiteral("Courier New"), QStringLiteral("monospace")});
    courier.setStyleHint(QFont::TypeWriter);
    courier.setFixedPitch(true);
    courier.setPointSizeF(8.25);
    List1->setFont(courier);
    List1->installEventFilter(this);
    place(List1, {120, 600, 6615, 5910});

    Text3 = new QLineEdit(this);
    Text3->setObjectName(QStringLiteral("Text3"));
    place(Text3, {120, 6600, 4455, 285});

    Command3 = new QPushButton(QStringLiteral("Modif."), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    place(Command3, {4680, 6600, 735, 255});

    Command2 = new QPushButton(QStringLiteral("Supprimer"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    place(Command2, {5520, 6600, 1215, 255});

    Command4 = new QPushButton(QStringLiteral("Retour"), this);
    Command4->setObjectName(QStringLiteral("Command4"));
    place(Command4, {5280, 6960, 1455, 375});

    // Whole lines, however long: a text box must never cut an entry short,
    // nor break it in two.
    for (QLineEdit *box : {Text1, Text2, Text3}) {
        box->setMaxLength(std::numeric_limits<int>::max());
        box->setValidator(new SingleLineValidator(box));
    }

    QWidget::setTabOrder(Text1, Text2);
    QWidget::setTabOrder(Text2, Command1);
    QWidget::setTabOrder(Command1, List1);
    QWidget::setTabOrder(List1, Text3);
    QWidget::setTabOrder(Text3, Command3);
    QWidget::setTabOrder(Command3, Command2);
    QWidget::setTabOrder(Command2, Command4);

    connect(Command1, &QPushButton::clicked, this, &Form2::Command1_Click);
    connect(Command3, &QPushButton::clicked, this, &Form2::Command3_Click);
    connect(Command2, &QPushButton::clicked, this, &Form2::Command2_Click);
    connect(Command4, &QPushButton::clicked, this, &Form2::Command4_Click);
    connect(List1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Form2::List1_SelectionChanged);
}

QString Form2::ipsTxt() const
{
    return ctx_.m.fichier(QStringLiteral("ips.txt"));
}

void Form2::Form_Load()
{
    listedit::begin(ctx_.m);
    QStringList entries;
    const MaybeError error = hostlistfile::readEntries(ipsTxt(), entries);
    listModel->reset(entries);
    if (error) {
        // The list could not be shown, so it must not be saved over: the
        // editor stays open for reading what it has, and can only be closed.
        modifiable_ = false;
        for (QWidget *control : {static_cast<QWidget *>(Text1), static_cast<QWidget *>(Text2),
                                 static_cast<QWidget *>(Command1), static_cast<QWidget *>(Text3),
                                 static_cast<QWidget *>(Command3), static_cast<QWidget *>(Command2)})
            control->setEnabled(false);
        Command4->setFocus();
        showShortError(ctx_.boxes, this, *error);
        return;
    }
    Text1->setFocus();
}

int Form2::selectedRow() const
{
    const QModelIndexList rows = List1->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void Form2::List1_SelectionChanged()
{
    const int row = selectedRow();
    // Heading rows, and no selection, leave Text3 as it is.
    if (row >= HostListEditorModel::headingRows)
        Text3->setText(listModel->fileForm(row));
}

void Form2::Command1_Click()
{
    if (!modifiable_)
        return;
    listModel->appendRow(hostlistfile::newEntry(Text1->text(), Text2->text()));
    List1->scrollToBottom();
    Text1->clear();
    Text2->clear();
    Text1->setFocus();
    MAJ_TXT();
}

void Form2::Command3_Click()
{
    const int row = selectedRow();
    if (!modifiable_ || row < 0)
        return;
    // A heading row takes the new text on screen only: the save skips it.
    listModel->replaceRow(row, Text3->text());
    MAJ_TXT();
}

void Form2::Command2_Click()
{
    if (!modifiable_)
        return;
    const int row = selectedRow();
    // The heading rows are never removed: the save counts on them.
    if (row < HostListEditorModel::headingRows) {
        ctx_.boxes.message(this, QStringLiteral("Aucune ligne sélectionnée !"), caption,
                           BoxIcon::Warning);
        return;
    }
    const BoxAnswer answer =
        ctx_.boxes.message(this, QStringLiteral("Supprimer '%1' ?").arg(Text3->text()), caption,
                           BoxIcon::Question, BoxButtons::YesNo, BoxAnswer::Yes);
    if (answer != BoxAnswer::Yes)
        return;
    listModel->removeRowAt(row);
    List1->selectionModel()->clearSelection();
    // No row is selected now: the edit box shows none either, not the entry
    // that the removal moved into the selection for a moment.
    Text3->clear();
    MAJ_TXT();
}

void Form2::Command4_Click()
{
    reject();
}

void Form2::MAJ_TXT()
{
    if (!modifiable_)
        return;
    if (const MaybeError error = hostlistfile::save(ipsTxt(), listModel->entries()))
        showShortError(ctx_.boxes, this, *error);
}

bool Form2::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == List1 && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        Command2_Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Form2::done(int result)
{
    QDialog::done(result);
    Form_Unload();
}

void Form2::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
    // A close request while hidden does not pass through done().
    if (event->isAccepted())
        Form_Unload();
}

void Form2::Form_Unload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    listedit::end(ctx_.m, mainWindow_, true);
}

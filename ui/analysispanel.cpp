#include "ui/analysispanel.h"

#include "log/analysis.h"
#include "log/eventlog.h"
#include "ui/analysislistmodel.h"
#include "ui/errorbox.h"
#include "ui/twips.h"

#include <QFileInfo>
#include <QFont>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyledItemDelegate>

#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Rows no wider than their list, whichever entry is measured: a long entry
// is cut with "…" at the list's edge (the detail box shows it whole), and no
// list scrolls sideways.
class ListWidthDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
            size.setWidth(std::min(size.width(), view->viewport()->width()));
        return size;
    }
};

// Lays its rows out again when its width changes (a vertical scroll bar that
// comes or goes), so that rows stay as wide as what is seen of the list.
class EntryListView final : public QListView {
public:
    using QListView::QListView;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QListView::resizeEvent(event);
        if (event->size().width() != event->oldSize().width())
            scheduleDelayedItemsLayout();
    }
};

void setTextColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// The caption keeps its top-left corner and takes the size of its text.
void setCaption(QLabel *label, const QString &caption)
{
    label->setText(caption);
    label->adjustSize();
}

}

AnalysisPanel::AnalysisPanel(Context &ctx, QWidget *parent) : QWidget(parent), ctx_(ctx)
{
    // Background and text in the window colours of the system.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setForegroundRole(QPalette::Text);

    Label4 = makeCaption("Label4", QStringLiteral("ERREURS :"), QColor(255, 0, 0),
                         {120, 120, 1035, 195});
    Label5 = makeCaption("Label5", QStringLiteral("OK :"), QColor(0, 0, 255),
                         {4200, 120, 390, 195});

    erreurs = new AnalysisListModel(this);
    oks = new AnalysisListModel(this);
    List1 = makeList("List1", erreurs, {120, 360, 3855, 3540});
    List2 = makeList("List2", oks, {4200, 360, 3855, 3540});

    // Laid across both lists, so created after them to lie above them.
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    Text1->hide();
    place(Text1, {1440, 1920, 5895, 285});

    Command7 = new QPushButton(QStringLiteral("x"), this);
    Command7->setObjectName(QStringLiteral("Command7"));
    place(Command7, {8040, 0, 135, 195});

    // A click chooses an entry, and so does moving with the arrow keys; the
    // click also covers choosing again the entry already selected.
    connect(List1, &QListView::clicked, this, &AnalysisPanel::List1_Click);
    connect(List2, &QListView::clicked, this, &AnalysisPanel::List2_Click);
    connect(List1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &AnalysisPanel::List1_Click);
    connect(List2->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &AnalysisPanel::List2_Click);
    connect(Command7, &QPushButton::clicked, this, &AnalysisPanel::Command7_Click);
    connect(&reading_, &AnalysisReading::finished, this, &AnalysisPanel::showResult);
}

void AnalysisPanel::place(QWidget *control, const QRectF &tw)
{
    twips_[control] = tw;
    control->setGeometry(twips::toPixels(tw));
}

QLabel *AnalysisPanel::makeCaption(const char *name, const QString &caption,
                                   const QColor &colour, const QRectF &tw)
{
    auto *label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    // MS Sans Serif where it exists, the system's sans serif elsewhere.
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    font.setBold(true);
    label->setFont(font);
    // The panel paints its text in the Text role; a caption keeps its own.
    label->setForegroundRole(QPalette::WindowText);
    setTextColour(label, QPalette::WindowText, colour);
    place(label, tw);
    setCaption(label, caption);
    return label;
}

QListView *AnalysisPanel::makeList(const char *name, AnalysisListModel *model, const QRectF &tw)
{
    auto *list = new EntryListView(this);
    list->setObjectName(QString::fromLatin1(name));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every entry is one line of text: the view can lay out a million rows
    // without measuring each.
    list->setUniformItemSizes(true);
    // Rows placed a batch per turn of the event loop: laying out a million
    // entries never holds up the window.
    list->setLayoutMode(QListView::Batched);
    list->setBatchSize(10000);
    list->setItemDelegate(new ListWidthDelegate(list));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setTextElideMode(Qt::ElideRight);
    list->setModel(model);
    place(list, tw);
    return list;
}

void AnalysisPanel::analyse_log_Click()
{
    const QString path = eventlog::path(ctx_.m);
    if (!QFileInfo::exists(path))
        return;
    // Emptied first, so that the previous log is let go before the next is
    // read; a read still running is dropped for this one.
    erreurs->clear();
    oks->clear();
    reading_.start(path);
}

void AnalysisPanel::showResult()
{
    analysis::Result result = reading_.take();
    erreurs->setEntries(result.entries, std::move(result.erreurs));
    oks->setEntries(result.entries, std::move(result.oks));
    show();
    if (result.error) {
        // The entries read so far stay; captions and colours keep their values.
        showHandlerError(ctx_.boxes, window(), *result.error,
                         QStringLiteral("analyse_log_Click"));
        return;
    }

    setCaption(Label4, QStringLiteral("ERREURS (%1) :").arg(erreurs->count()));
    setCaption(Label5, QStringLiteral("OK (%1) :").arg(oks->count()));
    setTextColour(List1, QPalette::Text, Label4->palette().color(QPalette::WindowText));
    setTextColour(List2, QPalette::Text, Label5->palette().color(QPalette::WindowText));
}

void AnalysisPanel::showEntry(QListView *list, QLabel *caption)
{
    const QModelIndex current = list->currentIndex();
    if (!current.isValid())
        return;
    Text1->setText(current.data().toString());
    Text1->setCursorPosition(0);
    setTextColour(Text1, QPalette::Text, caption->palette().color(QPalette::WindowText));
    Text1->show();
}

void AnalysisPanel::List1_Click()
{
    showEntry(List1, Label4);
}

void AnalysisPanel::List2_Click()
{
    showEntry(List2, Label5);
}

void AnalysisPanel::Picture2_Click()
{
    Text1->hide();
}

void AnalysisPanel::Command7_Click()
{
    hide();
    Text1->hide();
}

void AnalysisPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hidden for good, not with the window (minimised, say): the next
    // "Analyser" reads the log afresh, so the lists give their memory back.
    if (!isHidden())
        return;
    reading_.cancel();
    erreurs->clear();
    oks->clear();
#ifdef __GLIBC__
    // A log of a few megabytes lives in the allocator's heap, which keeps
    // freed memory for later unless told to give it back.
    malloc_trim(0);
#endif
}

bool AnalysisPanel::onBackground(const QPointF &pos) const
{
    return rect().contains(pos.toPoint()) && childAt(pos.toPoint()) == nullptr;
}

// A click is a press and a release on the background itself; presses on the
// captions reach the panel too, since labels take no mouse input.
void AnalysisPanel::paintEvent(QPaintEvent *)
{
    // A thin frame sets the panel off from the table it lies over.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void AnalysisPanel::mousePressEvent(QMouseEvent *event)
{
    pressedOnBackground_ = event->button() == Qt::LeftButton && onBackground(event->position());
    event->accept();
}

void AnalysisPanel::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = pressedOnBackground_ && event->button() == Qt::LeftButton
        && onBackground(event->position());
    pressedOnBackground_ = false;
    event->accept();
    if (click)
        Picture2_Click();
}

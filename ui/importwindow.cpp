// "Importer des machines": its controls, and the text, file or paste it
// plans; importwindow_import.cpp does the import itself.
#include "ui/importwindow.h"

#include "hosts/entryline.h"
#include "hosts/hostlistfile.h"
#include "import/reversenames.h"
#include "ui/errorbox.h"
#include "ui/form1.h"
#include "ui/listedit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

// Used as the window title and as the title of each warning box that this window shows.
const QString ImportWindow::caption = QStringLiteral("Importer des machines");

namespace {

// Typing goes on undisturbed: the plan is made once the text rests.
constexpr int restMs = 250;

// A text larger than this is not put in the box: laying out 100 000 lines
// held the window thread over a second, and reading them back for each
// plan tens of milliseconds. The box shows its first lines instead.
constexpr qsizetype previewLines = 500;
constexpr qsizetype previewChars = 64 * 1024;

// Either limit alone is enough. Note that 500 line feeds can already mean 501 lines.
bool isLarge(const QString &text)
{
    return text.size() > previewChars || text.count(u'\n') > previewLines;
}

// The first lines of a large text, within both limits.
QString previewOf(const QString &text, qsizetype *lines)
{
    // Walks the line feeds from the start and counts each whole line whose feed lies within the
    // first previewChars characters, stopping after 500 lines.
    qsizetype end = 0;
    *lines = 0;
    while (*lines < previewLines) {
        const qsizetype next = text.indexOf(u'\n', end);
        if (next < 0 || next > previewChars)
            break;
        end = next + 1;
        ++*lines;
    }
    // end - 1 drops the last kept line feed. When no line feed lies in range (one very long first
    // line, or none at all), the preview is cut at previewChars and *lines stays 0. For example,
    // with 1000 short lines the loop stops at the 500th feed, and the preview holds 500 lines
    // without a trailing feed.
    QString preview = text.left(end > 0 ? end - 1 : previewChars);
    // Removes the CR of a CR LF ending, so that the last shown line carries no stray carriage
    // return.
    if (preview.endsWith(u'\r'))
        preview.chop(1);
    return preview;
}

// The box, where a paste or a drop too large for it is handed to the window.
class TextBox final : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    // Whether the window took the text; otherwise it is inserted as usual.
    std::function<bool(const QString &)> takeLarge;

protected:
    // Runs for both a paste and a drop. When takeLarge accepts the text, it is already shown as
    // held, so the default insertion is skipped.
    void insertFromMimeData(const QMimeData *source) override
    {
        if (source->hasText() && takeLarge && takeLarge(source->text()))
            return;
        QPlainTextEdit::insertFromMimeData(source);
    }
};

}

// The order matters. listedit::begin marks the list as being edited before ips.txt is read, the
// read gives the addresses already listed, and the first plan is made for the empty box.
ImportWindow::ImportWindow(Context &ctx, Form1 *mainWindow, QWidget *parent)
    : QDialog(parent), ctx_(ctx), mainWindow_(mainWindow)
{
    setObjectName(QStringLiteral("ImportWindow"));
    setWindowTitle(caption);
    setModal(true);
    // The default chooser. Cancelling yields an empty path, and loadFile then returns without
    // changing anything.
    chooseFile = [](QWidget *parent) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Fichier à importer"), QString(),
                                            QStringLiteral("Listes (*.txt *.csv);;Tous les fichiers (*)"));
    };
    makeReverseNames = [] { return makeSystemReverseNames(); };
    buildControls();

    listedit::begin(ctx_.m);
    QStringList entries;
    if (const MaybeError error = hostlistfile::readEntries(ctx_.m.fichier(QStringLiteral("ips.txt")), entries)) {
        // A list that could not be read must not be saved over.
        readable_ = false;
        text_->setEnabled(false);
        fileButton_->setEnabled(false);
        showShortError(ctx_.boxes, this, *error);
    }
    // Runs even after a failed read, with whatever readEntries left in entries. In that case
    // readable_ is false, which keeps Importer disabled.
    useList(entries);
    computePlan();
}

// Only the address of each entry is kept; plans are made against these. write() calls this again
// with a freshly read list.
void ImportWindow::useList(const QStringList &entries)
{
    listed_.clear();
    for (const QString &entry : entries)
        listed_ << entryline::addressOf(entry);
}

ImportWindow::~ImportWindow() = default;

void ImportWindow::buildControls()
{
    auto *layout = new QVBoxLayout(this);

    auto *box = new TextBox(this);
    // Routes large pastes and drops to takePaste before the box inserts them.
    box->takeLarge = [this](const QString &pasted) { return takePaste(pasted); };
    text_ = box;
    text_->setObjectName(QStringLiteral("texte"));
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab leaves the box, as in every other window; a pasted tab stays.
    text_->setTabChangesFocus(true);
    text_->setPlaceholderText(QStringLiteral("192.168.1.10;Serveur\n192.168.1.11,Imprimante\n"
                                             "192.168.1.20-30\n192.168.2.0/24"));
    text_->setMinimumSize(420, 240);
    layout->addWidget(text_);

    previewNote_ = new QLabel(this);
    previewNote_->setObjectName(QStringLiteral("apercu"));
    previewNote_->setWordWrap(true);
    previewNote_->hide();
    layout->addWidget(previewNote_);

    auto *options = new QHBoxLayout;
    fileButton_ = new QPushButton(QStringLiteral("Fichier..."), this);
    fileButton_->setObjectName(QStringLiteral("fichier"));
    // Not auto-default, so Enter keeps going to Importer, the only default button.
    fileButton_->setAutoDefault(false);
    options->addWidget(fileButton_);
    clearButton_ = new QPushButton(QStringLiteral("Effacer"), this);
    clearButton_->setObjectName(QStringLiteral("effacer"));
    clearButton_->setAutoDefault(false);
    // Shown only while a text is held, by showText.
    clearButton_->hide();
    options->addWidget(clearButton_);
    answeringOnly_ = new QCheckBox(QStringLiteral("Seulement les machines qui répondent"), this);
    answeringOnly_->setObjectName(QStringLiteral("seulementRepondent"));
    options->addWidget(answeringOnly_);
    dnsNames_ = new QCheckBox(QStringLiteral("Décrire par le nom DNS"), this);
    dnsNames_->setObjectName(QStringLiteral("nomDns"));
    options->addWidget(dnsNames_);
    options->addStretch();
    layout->addLayout(options);

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("resume"));
    summary_->setWordWrap(true);
    layout->addWidget(summary_);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progression"));
    progress_->hide();
    layout->addWidget(progress_);

    auto *buttons = new QDialogButtonBox(this);
    importButton_ = buttons->addButton(QStringLiteral("Importer"), QDialogButtonBox::AcceptRole);
    importButton_->setObjectName(QStringLiteral("importer"));
    importButton_->setDefault(true);
    cancelButton_ = buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    cancelButton_->setObjectName(QStringLiteral("annuler"));
    cancelButton_->setAutoDefault(false);
    layout->addWidget(buttons);

    // Restarted on each edit, so it fires once the text has rested for restMs.
    debounce_ = new QTimer(this);
    debounce_->setSingleShot(true);
    debounce_->setInterval(restMs);

    connect(text_, &QPlainTextEdit::textChanged, this, &ImportWindow::textChanged);
    connect(debounce_, &QTimer::timeout, this, &ImportWindow::computePlan);
    connect(fileButton_, &QPushButton::clicked, this, &ImportWindow::loadFile);
    connect(clearButton_, &QPushButton::clicked, this, &ImportWindow::clearText);
    connect(importButton_, &QPushButton::clicked, this, &ImportWindow::importClicked);
    connect(cancelButton_, &QPushButton::clicked, this, &ImportWindow::cancelClicked);
}

// Each edit bumps textSerial_, which makes any plan in flight stale. Through updateImportButton,
// this keeps Importer enabled while the new plan is awaited. A waiting import request is dropped
// because the text it was for has changed.
void ImportWindow::textChanged()
{
    ++textSerial_;
    importWhenReady_ = false;
    updateImportButton();
    debounce_->start();
}

// Several runs may be in flight at once; each watcher deletes itself. The serial captured here is
// compared on completion, so only the run for the latest text updates plan_ and planSerial_.
void ImportWindow::computePlan()
{
    const quint64 serial = textSerial_;
    // Made off the window thread: a text of thousands of lines, or of
    // subnets, takes a moment. Only the plan of the latest text is shown.
    auto *watcher = new QFutureWatcher<importplan::Plan>(this);
    connect(watcher, &QFutureWatcher<importplan::Plan>::finished, this, [this, watcher, serial] {
        watcher->deleteLater();
        if (serial != textSerial_)
            return;
        planSerial_ = serial;
        showPlan(watcher->result());
        // An Importer press that waited for this plan runs now, once. exchange clears the flag
        // before importClicked runs.
        if (std::exchange(importWhenReady_, false))
            importClicked();
    });
    // Held text is planned whole, not the preview shown in the box.
    const QString text = holding_ ? heldText_ : text_->toPlainText();
    // QtConcurrent::run stores copies of its arguments, so a later useList does not change a plan
    // already being made.
    watcher->setFuture(QtConcurrent::run(importplan::make, text, listed_));
}

void ImportWindow::showPlan(const importplan::Plan &plan)
{
    plan_ = plan;
    summary_->setText(importplan::summary(plan_));
    updateImportButton();
}

// For example, with planSerial_ 3 and textSerial_ 4, the button is enabled even if the last plan
// was empty, so a press can wait through importWhenReady_. Once plan 4 arrives with no entries,
// the button turns disabled.
void ImportWindow::updateImportButton()
{
    // While the plan of the latest text is being made, "Importer" waits
    // for it.
    importButton_->setEnabled(readable_ && !busy_ && !loadingFile_
                              && (planSerial_ != textSerial_ || !plan_.entries.isEmpty()));
}

// The read runs off the window thread. While it does, loadingFile_ keeps Importer and the file
// button disabled. On completion, the file button's state is recomputed from readable_ and busy_
// rather than simply re-enabled.
void ImportWindow::loadFile()
{
    const QString path = chooseFile(this);
    if (path.isEmpty())
        return;
    loadingFile_ = true;
    fileButton_->setEnabled(false);
    updateImportButton();
    auto *watcher = new QFutureWatcher<importfile::Read>(this);
    connect(watcher, &QFutureWatcher<importfile::Read>::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        loadingFile_ = false;
        fileButton_->setEnabled(readable_ && !busy_);
        showFile(path, watcher->result());
        updateImportButton();
    });
    watcher->setFuture(QtConcurrent::run(importfile::read, path));
}

void ImportWindow::showFile(const QString &path, const importfile::Read &read)
{
    const QString name = QFileInfo(path).fileName();
    // Each case returns, and only Ok changes the text. A refused file leaves the box and the plan
    // as they were.
    switch (read.status) {
    case importfile::Read::Status::Ok:
        showText(read.text);
        return;
    case importfile::Read::Status::Error:
        showShortError(ctx_.boxes, this, *read.error);
        return;
    case importfile::Read::Status::TooLarge:
        ctx_.boxes.message(this,
                           QStringLiteral("« %1 » dépasse %2 Mo : il n'est pas chargé.")
                               .arg(name, QLocale().toString(importfile::maxBytes / (1024 * 1024))),
                           caption, BoxIcon::Warning);
        return;
    case importfile::Read::Status::LongLine:
        ctx_.boxes.message(this,
                           QStringLiteral("« %1 » a une ligne de plus de %2 caractères (ligne %3) : il n'est pas chargé.")
                               .arg(name, QLocale().toString(importfile::maxLineBytes), QLocale().toString(read.line)),
                           caption, BoxIcon::Warning);
        return;
    case importfile::Read::Status::NotText:
        ctx_.boxes.message(this, QStringLiteral("« %1 » n'est pas un fichier texte : il n'est pas chargé.").arg(name),
                           caption, BoxIcon::Warning);
        return;
    }
}

// The single entry point for new text from a file, a large paste or Effacer. Small text goes
// straight into the box, whose textChanged leads to a new plan. Large text is kept in heldText_,
// and the box gets a read-only preview; setting that preview also fires textChanged, and
// computePlan then plans heldText_.
void ImportWindow::showText(const QString &text)
{
    holding_ = isLarge(text);
    heldText_ = holding_ ? text : QString();
    // The same condition that setBusy applies, so neither one undoes the other.
    text_->setReadOnly(busy_ || holding_);
    clearButton_->setVisible(holding_);
    previewNote_->setVisible(holding_);
    if (!holding_) {
        text_->setPlainText(text);
        return;
    }
    qsizetype shown = 0;
    const QString preview = previewOf(text, &shown);
    // A last line without a line feed still counts: "a\nb" and "a\nb\n" both give 2.
    const qsizetype lines = text.count(u'\n') + (text.endsWith(u'\n') ? 0 : 1);
    const QLocale locale;
    // With fewer than two whole lines shown, as when the first line is too long for the preview,
    // the note says "le début" instead of a count.
    const QString part = shown >= 2 ? QStringLiteral("les %1 premières lignes").arg(locale.toString(shown))
                                    : QStringLiteral("le début");
    previewNote_->setText(QStringLiteral("Aperçu : %1 sur %2 lignes. Tout le texte est importé ; "
                                         "« Effacer » pour en taper ou coller un autre.")
                              .arg(part, locale.toString(lines)));
    // Changes the text: the plan of the held text is made.
    text_->setPlainText(preview);
}

// Returning false lets the box insert as usual. The paste is not taken while a text is held or the
// box is read-only. Otherwise it builds the text the paste would produce, with the selection
// replaced, and takes over only when that result is large. A small paste into a small text stays
// an ordinary edit.
bool ImportWindow::takePaste(const QString &pasted)
{
    if (holding_ || text_->isReadOnly())
        return false;
    // The box is small here (a larger text would be held): reading it is quick.
    const QString current = text_->toPlainText();
    const QTextCursor cursor = text_->textCursor();
    const QString whole = current.left(cursor.selectionStart()) + pasted + current.mid(cursor.selectionEnd());
    if (!isLarge(whole))
        return false;
    showText(whole);
    return true;
}

// Showing the empty text ends holding: the box becomes editable, Effacer and the note hide, and
// the emptied box triggers a new plan.
void ImportWindow::clearText()
{
    showText(QString());
    text_->setFocus();
}

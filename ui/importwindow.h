#pragma once
// "Importer des machines": many machines added to the host list in one step,
// from a pasted text or a file, optionally only those that answer and with
// their reverse names. Appends to ips.txt as it is at "Importer" (lines
// another program added meanwhile stay) through the list's own save; the
// main window's table is loaded again when something was written.
#include "import/importfile.h"
#include "import/importplan.h"
#include "ui/context.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class Form1;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class ReverseNames;
class Sweep;

class ImportWindow final : public QDialog {
    Q_OBJECT
public:
    static const QString caption;

    ImportWindow(Context &ctx, Form1 *mainWindow, QWidget *parent = nullptr);
    ~ImportWindow() override;

    // Where "Fichier..." asks for the file; the empty text when none was
    // chosen. Tests replace it.
    std::function<QString(QWidget *)> chooseFile;
    // Makes the reverse name lookup; tests replace it.
    std::function<std::unique_ptr<ReverseNames>()> makeReverseNames;

    // Whether ips.txt was written.
    bool written() const { return written_; }

public slots:
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void textChanged();
    void computePlan();
    void showPlan(const importplan::Plan &plan);
    void loadFile();
    void showFile(const QString &path, const importfile::Read &read);
    void showText(const QString &text);
    bool takePaste(const QString &pasted);
    void clearText();
    void importClicked();
    void cancelClicked();
    void sweepDone();
    void lookUpNames();
    void write(const QList<importplan::Entry> &entries);
    void useList(const QStringList &entries);
    void setBusy(bool busy, int total = 0);
    void stopWork();
    void unload();
    void updateImportButton();

    Context &ctx_;
    QPointer<Form1> mainWindow_;
    QStringList listed_;         // the addresses of ips.txt, as last read
    bool readable_ = true;
    importplan::Plan plan_;
    quint64 planSerial_ = 0;     // of the text the plan is about
    quint64 textSerial_ = 0;
    QList<importplan::Entry> kept_;
    Sweep *sweep_ = nullptr;
    std::unique_ptr<ReverseNames> names_;
    bool busy_ = false;
    bool loadingFile_ = false;
    bool importWhenReady_ = false;   // "Importer" pressed before the plan was made
    bool written_ = false;
    bool unloaded_ = false;
    // A loaded file or paste too large for the box: the plan is made of all
    // of it, the box shows its first lines, read-only.
    QString heldText_;
    bool holding_ = false;

    QPlainTextEdit *text_ = nullptr;
    QLabel *previewNote_ = nullptr;
    QPushButton *fileButton_ = nullptr;
    QPushButton *clearButton_ = nullptr;
    QCheckBox *answeringOnly_ = nullptr;
    QCheckBox *dnsNames_ = nullptr;
    QLabel *summary_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QPushButton *importButton_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
    QTimer *debounce_ = nullptr;
};

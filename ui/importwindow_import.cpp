// "Importer": the machines asked when only those answering are wanted,
// their reverse names looked up, the list written; and the window's end.
#include "ui/importwindow.h"

#include "hosts/hostlist.h"
#include "hosts/hostlistfile.h"
#include "import/listappend.h"
#include "import/reversenames.h"
#include "import/sweep.h"
#include "ui/errorbox.h"
#include "ui/form1.h"
#include "ui/listedit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

void ImportWindow::setBusy(bool busy, int total)
{
    busy_ = busy;
    text_->setReadOnly(busy || holding_);
    clearButton_->setEnabled(!busy);
    fileButton_->setEnabled(!busy && readable_ && !loadingFile_);
    answeringOnly_->setEnabled(!busy);
    dnsNames_->setEnabled(!busy);
    progress_->setVisible(busy);
    progress_->setRange(0, total);
    progress_->setValue(0);
    updateImportButton();
}

void ImportWindow::importClicked()
{
    if (!importButton_->isEnabled() || (plan_.entries.isEmpty() && planSerial_ == textSerial_))
        return;
    if (planSerial_ != textSerial_) {
        importWhenReady_ = true;
        if (debounce_->isActive()) {
            debounce_->stop();
            computePlan();
        }
        return;
    }
    kept_ = plan_.entries;
    if (!answeringOnly_->isChecked()) {
        lookUpNames();
        return;
    }
    QStringList addresses;
    for (const importplan::Entry &entry : std::as_const(kept_))
        addresses << entry.ip;
    setBusy(true, int(addresses.size()));
    sweep_ = new Sweep(ctx_.probe, this);
    connect(sweep_, &Sweep::progress, progress_, [this](int done, int) { progress_->setValue(done); });
    connect(sweep_, &Sweep::finished, this, &ImportWindow::sweepDone);
    connect(sweep_, &Sweep::noMeans, this, [this] {
        stopWork();
        if (mainWindow_)
            mainWindow_->reportNoHandle();
    });
    sweep_->start(addresses);
}

void ImportWindow::sweepDone()
{
    const QList<bool> answered = sweep_->answered();
    sweep_->deleteLater();
    sweep_ = nullptr;
    QList<importplan::Entry> answering;
    for (qsizetype i = 0; i < kept_.size(); ++i)
        if (answered.value(i))
            answering << kept_.at(i);
    kept_ = answering;
    if (kept_.isEmpty()) {
        setBusy(false);
        summary_->setText(QStringLiteral("Aucune machine n'a répondu : rien n'est ajouté"));
        return;
    }
    lookUpNames();
}

void ImportWindow::lookUpNames()
{
    QStringList addresses;
    QList<qsizetype> rows;
    if (dnsNames_->isChecked())
        for (qsizetype i = 0; i < kept_.size(); ++i)
            if (kept_.at(i).desc.isEmpty()) {
                addresses << kept_.at(i).ip;
                rows << i;
            }
    if (addresses.isEmpty()) {
        write(kept_);
        return;
    }
    setBusy(true, 0);   // a busy bar: lookups give no count as they go
    names_ = makeReverseNames();
    names_->lookUp(addresses, [this, rows](const QStringList &names) {
        for (qsizetype i = 0; i < rows.size() && i < names.size(); ++i)
            kept_[rows.at(i)].desc = hostlistfile::singleLine(names.at(i));
        // Dropped after this call returns, not from inside it.
        QTimer::singleShot(0, this, [this] { names_.reset(); });
        write(kept_);
    });
}

void ImportWindow::write(const QList<importplan::Entry> &entries)
{
    // Read again: another program may have added lines since the window
    // opened, and they stay. The list is a small file (its entries are
    // bounded by the table's size), read on this thread as at opening and
    // as the save writes it.
    const QString path = ctx_.m.fichier(QStringLiteral("ips.txt"));
    QStringList current;
    if (const MaybeError error = hostlistfile::readEntries(path, current)) {
        setBusy(false);
        showShortError(ctx_.boxes, this, *error);
        return;
    }
    const listappend::Result merged = listappend::appended(current, entries);
    if (merged.tooMany) {
        // Nothing is written; the summary is made again against the list
        // as it is now, and says what would still fit.
        setBusy(false);
        useList(current);
        // "Importer" waits for the new plan.
        ++textSerial_;
        updateImportButton();
        computePlan();
        const QLocale locale;
        ctx_.boxes.message(this,
                           QStringLiteral("La liste des machines a changé depuis l'ouverture de cette fenêtre : "
                                          "elle en compte maintenant %1, et avec les %2 à ajouter elle dépasserait "
                                          "%3. Rien n'est ajouté.")
                               .arg(locale.toString(current.size()), locale.toString(merged.added),
                                    locale.toString(hostlist::maxMachines)),
                           caption, BoxIcon::Warning);
        return;
    }
    if (const MaybeError error = hostlistfile::save(path, merged.lines)) {
        // The list on disk is as it was; the window stays open to try again.
        setBusy(false);
        showShortError(ctx_.boxes, this, *error);
        return;
    }
    written_ = true;
    accept();
}

void ImportWindow::stopWork()
{
    importWhenReady_ = false;
    if (sweep_) {
        sweep_->cancel();
        sweep_->deleteLater();
        sweep_ = nullptr;
    }
    names_.reset();
    setBusy(false);
}

void ImportWindow::cancelClicked()
{
    // While machines are being asked, "Annuler" stops that and keeps the
    // window open; otherwise it closes it.
    if (busy_) {
        stopWork();
        summary_->setText(importplan::summary(plan_));
        return;
    }
    reject();
}

void ImportWindow::done(int result)
{
    QDialog::done(result);
    unload();
}

void ImportWindow::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
    if (event->isAccepted())
        unload();
}

void ImportWindow::unload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    if (sweep_)
        sweep_->cancel();
    names_.reset();
    listedit::end(ctx_.m, mainWindow_, written_);
}

// The check cycle and the commands that schedule it.
#include "ui/form1.h"

#include "check/checkcycle.h"
#include "check/schedule.h"
#include "log/eventlog.h"
#include "ui/errorbox.h"
#include "ui/hosttablemodel.h"
#include "ui/screenrate.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

void Form1::actu()
{
    runCheck(false);
}

void Form1::runCheck(bool scheduled)
{
    // A check runs while the window goes on handling events. A trigger
    // handled then must not start a second check over the same table and
    // the same rows: it is dropped (or, for a tick coming due during a check
    // by hand, deferred until the check ends).
    if (cycleRunning_)
        return;
    cycleRunning_ = true;
    cycleScheduled_ = scheduled;
    checkCycle();
}

void Form1::finishRun()
{
    const bool wasScheduled = cycleScheduled_;
    session_.abandon();
    cycleRunning_ = false;
    cycleScheduled_ = false;
    // Ticks that came during a scheduled check are dropped: the next check
    // is N ticks on.
    if (wasScheduled)
        nb_minutes = 0;
    const QPointer<Form1> alive(this);
    emit checkEnded();
    if (!alive)
        return;
    if (!scheduledCheckPending_ || shuttingDown_)
        return;
    if (ctx_.m.edition_en_cours) {
        // Ended by the table being loaded again as the editor closes: the
        // scheduled check runs on the new table once the editor is closed.
        QTimer::singleShot(0, this, [this] {
            if (scheduledCheckPending_ && !cycleRunning_ && !shuttingDown_) {
                scheduledCheckPending_ = false;
                runScheduledCheck();
            }
        });
        return;
    }
    scheduledCheckPending_ = false;
    runScheduledCheck();
}

void Form1::runScheduledCheck()
{
    runCheck(true);
}

void Form1::wireCheckRunner()
{
    // The runner applies the results; the window paints them, shows its
    // boxes (each runs its own event loop, which the runner allows for) and
    // ends the check its own way.
    session_.stopWhen([this] { return checkInterrupted(); });
    connect(&session_, &MonitorSession::noMeans, this, &Form1::reportNoHandle);
    connect(&session_, &MonitorSession::machineApplied, this, &Form1::showResult);
    connect(&session_, &MonitorSession::completed, this, &Form1::completeCheck);
    connect(&session_, &MonitorSession::failed, this, &Form1::failCheck);
    connect(&session_, &MonitorSession::cutShort, this, &Form1::stopCheckQuietly);
    // The checks go on without their store; the operator hears of it once.
    connect(&session_, &MonitorSession::storeUnavailable, this, [this](const StoreError &error) {
        ctx_.boxes.message(this, error.text(), windowTitle(), BoxIcon::Warning);
    });
}

void Form1::checkCycle()
{
    Module1 &m = ctx_.m;
    if (m.edition_en_cours) {
        finishRun();
        return;
    }
    maj_ttdesuite->setEnabled(false);
    Command5->setEnabled(false);
    listModel->clear();
    nb_changements = 0;
    ProgressBar1->show();
    Picture1->show();

    if (!m.tab_ip_rempli()) {
        const QPointer<Form1> alive(this);
        ctx_.boxes.message(this, checkcycle::noAddressesText(), windowTitle(),
                           BoxIcon::Critical);
        if (!alive)
            return;
        endCheckAfterFailure();
        finishRun();
        return;
    }

    ProgressBar1->setMaximum(int(m.tab_ip.size()));
    // Every machine's request goes out now; the results come back in any
    // order and are applied in table order as they complete a prefix.
    checkGeneration_ = m.generationListe;
    ++checkSerial_;
    session_.start();
}

bool Form1::checkInterrupted() const
{
    // The table this check is about was loaded again (the editor closed),
    // or the program is closing.
    return shuttingDown_ || ctx_.m.generationListe != checkGeneration_;
}

// Machine `index` applied, the machines before it all applied.
void Form1::showResult(int index, const ProbeResult &result, bool changed)
{
    if (changed)
        ++nb_changements;
    const t_machine &machine = ctx_.m.tab_ip.at(index);
    const checkcycle::RowText text = checkcycle::rowText(result);
    listModel->appendRow(HostRow{checkcycle::rowKey(index), machine.ip, machine.desc, text.statut,
                                 text.temps,
                                 text.erreur ? HostRow::Style::Erreur : HostRow::Style::Ok,
                                 checkcycle::addressNote(machine.ip, result.probedAddress,
                                                         result.lookupFailure)});
    ProgressBar1->setValue(index + 1);
    Label3->setText(checkcycle::progressText(index + 1, int(ctx_.m.tab_ip.size())));
}

// Check completed: every machine's result is applied.
void Form1::completeCheck(const CheckReport &report)
{
    listModel->flush();
    ProgressBar1->hide();
    Picture1->hide();
    Label1->setText(checkcycle::summaryText(nb_changements, listModel->totalRows(),
                                            eventlog::formatTime(ctx_.clock.currentTime())));
    Command5->setEnabled(true);
    maj_ttdesuite->setEnabled(true);
    // Check completed: what it found goes to whoever watches the checks.
    const QPointer<Form1> alive(this);
    emit checkCompleted(report);
    if (alive)
        finishRun();
}

// A change line could not be written: the runner has dropped the rest.
void Form1::failCheck(const RunError &error)
{
    const QPointer<Form1> alive(this);
    const quint64 serial = checkSerial_;
    showHandlerError(ctx_.boxes, this, error, QStringLiteral("actu"));
    if (!alive || serial != checkSerial_)
        return;
    endCheckAfterFailure();
    if (cycleRunning_)   // not already ended while the box was open
        finishRun();
}

void Form1::endCheckAfterFailure()
{
    listModel->flush();   // the rows added before the failure stay
    ProgressBar1->hide();
    Picture1->hide();
    Label1->setText(checkcycle::failureText(eventlog::formatTime(ctx_.clock.currentTime())));
    Command5->setEnabled(true);
    maj_ttdesuite->setEnabled(true);
}

void Form1::stopCheckQuietly()
{
    // No box and no summary: the table this check was about is gone. The
    // status line says so, or the summary before would look like this
    // check's; a program closing says nothing.
    session_.abandon();
    if (!shuttingDown_)
        Label1->setText(checkcycle::interruptedText(eventlog::formatTime(ctx_.clock.currentTime())));
    ProgressBar1->hide();
    Picture1->hide();
    Command5->setEnabled(true);
    maj_ttdesuite->setEnabled(true);
    finishRun();
}

void Form1::Command1_Click()
{
    Command1->setEnabled(false);
    // A check already running (one asked for from the pop-up menu) keeps
    // them disabled; its end enables them.
    Command5->setEnabled(!cycleRunning_);
    maj_ttdesuite->setEnabled(!cycleRunning_);
    dem_mnu->setEnabled(false);
    // Checking starts even when its line cannot be written; the line is lost.
    const QPointer<Form1> alive(this);
    if (const MaybeError error = eventlog::ecrire_log(ctx_.m, eventlog::checkingLine(ctx_.clock))) {
        showHandlerError(ctx_.boxes, this, *error, QStringLiteral("Command1_Click"));
        if (!alive)
            return;
    }
    if (!Timer1->isActive())
        Timer1->start();   // the first tick comes a minute from now
    actu();
}

void Form1::Timer1_Timer()
{
    const schedule::Tick tick = schedule::tick(nb_minutes, Timer1_Tag);
    nb_minutes = tick.nbMinutes;
    if (!tick.due)
        return;
    if (cycleRunning_) {
        // After a check by hand the scheduled one follows at once. During a
        // scheduled check the counter only runs past the interval.
        if (!cycleScheduled_)
            scheduledCheckPending_ = true;
        return;
    }
    runScheduledCheck();
}

void Form1::applyInterval(const QString &tag)
{
    Timer1_Tag = tag;
    nb_minutes = 0;
    // The new interval counts from the next tick, whatever was due before.
    scheduledCheckPending_ = false;
}

static void refuseInterval(Boxes &boxes, QWidget *parent)
{
    boxes.message(parent, QStringLiteral("Veuillez entrer un entier valide !"), QString(),
                  BoxIcon::Critical);
}

void Form1::Command4_Click()
{
    if (const std::optional<QString> tag = schedule::tagFromTextBox(Text2->text()))
        applyInterval(*tag);
    else
        refuseInterval(ctx_.boxes, this);
    ListView1->setFocus();
}

void Form1::interval_maj_Click()
{
    const QString answer = ctx_.boxes.input(this, QStringLiteral("Interval (en min) :"),
                                            windowTitle(), Text2->text());
    if (answer.isEmpty())
        return;   // cancelled: nothing changes, the focus stays
    if (const std::optional<QString> tag = schedule::tagFromMenu(answer)) {
        applyInterval(*tag);
        Text2->setText(answer);
    } else {
        refuseInterval(ctx_.boxes, this);
    }
    ListView1->setFocus();
}

void Form1::Command5_Click()
{
    actu();
}

void Form1::maj_ttdesuite_Click()
{
    actu();
}

void Form1::maj_mnu_liste_Click()
{
    actu();
}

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
    checkBatch_.reset();
    checkResults_.clear();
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
        ctx_.boxes.message(this, QStringLiteral("Pas d'adresses dans la liste !"), windowTitle(),
                           BoxIcon::Critical);
        if (!alive)
            return;
        endCheckAfterFailure();
        finishRun();
        return;
    }

    const int count = int(m.tab_ip.size());
    ProgressBar1->setMaximum(count);
    checkReport_.start();

    // Every machine's request goes out now; the results come back in any
    // order and are applied in table order as they complete a prefix.
    checkGeneration_ = m.generationListe;
    ++checkSerial_;
    checkResults_.assign(std::size_t(count), std::nullopt);
    checkApplied_ = 0;
    QStringList addresses;
    addresses.reserve(count);
    for (const t_machine &machine : std::as_const(m.tab_ip))
        addresses << machine.ip;
    checkBatch_ = ctx_.probe.start(addresses, [this](int index, const ProbeResult &result) {
        probeResultIn(index, result);
    });
}

bool Form1::checkInterrupted() const
{
    // The table this check is about was loaded again (the editor closed),
    // or the program is closing.
    return shuttingDown_ || ctx_.m.generationListe != checkGeneration_;
}

void Form1::probeResultIn(int index, const ProbeResult &result)
{
    if (!cycleRunning_ || index < 0 || std::size_t(index) >= checkResults_.size()
        || checkResults_[std::size_t(index)])
        return;
    checkResults_[std::size_t(index)] = result;
    applyKnownResults();
}

void Form1::applyKnownResults()
{
    // A box shown while a result is applied runs its own event loop, where
    // more results come in: they wait here for their turn.
    if (applyingResults_)
        return;
    applyingResults_ = true;
    const QPointer<Form1> alive(this);
    const std::size_t count = checkResults_.size();
    while (cycleRunning_ && std::size_t(checkApplied_) < count
           && checkResults_[std::size_t(checkApplied_)]) {
        if (checkInterrupted() || checkApplied_ >= ctx_.m.tab_ip.size()) {
            applyingResults_ = false;
            stopCheckQuietly();
            return;
        }
        const int index = checkApplied_;
        const ProbeResult result = *checkResults_[std::size_t(index)];
        if (!applyResult(index, result)) {
            if (alive)
                applyingResults_ = false;
            return;
        }
        ++checkApplied_;
    }
    applyingResults_ = false;
    if (cycleRunning_ && checkApplied_ == int(count) && count > 0)
        completeCheck();
}

// Result applied: machine `index`, the results before it all applied.
// False when the check ended on the way (a failure, an interruption).
bool Form1::applyResult(int index, const ProbeResult &result)
{
    Module1 &m = ctx_.m;
    const QPointer<Form1> alive(this);
    if (result.result.isEmpty()) {
        // The box runs its own event loop, in which this check may end and
        // another one start.
        const quint64 serial = checkSerial_;
        reportNoHandle();
        if (!alive || serial != checkSerial_ || !cycleRunning_)
            return false;
        if (checkInterrupted()) {
            stopCheckQuietly();
            return false;
        }
    }

    // Change recorded: the change line is written before the state moves.
    t_machine &machine = m.tab_ip[index];
    const checkcycle::ChangeWriter writeChange = [this](const t_machine &changed,
                                                        const QString &ancien,
                                                        const QString &nouveau) {
        const MaybeError error = eventlog::ecrire_log(
            ctx_.m, eventlog::changeLine(ctx_.clock, changed, ancien, nouveau));
        if (!error)
            checkReport_.changeWritten(changed.ip, changed.desc, ancien, nouveau);
        return error;
    };
    const checkcycle::Recorded recorded = checkcycle::record(machine, result.result, writeChange);
    if (recorded.error) {
        checkBatch_.reset();   // the rest is not done
        const quint64 serial = checkSerial_;
        showHandlerError(ctx_.boxes, this, *recorded.error, QStringLiteral("actu"));
        if (!alive || serial != checkSerial_)
            return false;
        endCheckAfterFailure();
        if (cycleRunning_)   // not already ended while the box was open
            finishRun();
        return false;
    }
    if (recorded.changed)
        ++nb_changements;

    const checkcycle::RowText text = checkcycle::rowText(result.result, result.elapsedMs);
    listModel->appendRow(HostRow{checkcycle::rowKey(index), machine.ip, machine.desc, text.statut,
                                 text.temps,
                                 text.erreur ? HostRow::Style::Erreur : HostRow::Style::Ok});
    checkReport_.machineApplied(index, machine.ip, machine.desc, result.result, result.elapsedMs);
    ProgressBar1->setValue(index + 1);
    Label3->setText(checkcycle::progressText(index + 1, int(m.tab_ip.size())));
    return true;
}

// Check completed: every machine's result is applied.
void Form1::completeCheck()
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
    emit checkCompleted(checkReport_.finish());
    if (alive)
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
    // No box and no summary: the table this check was about is gone, and the
    // status line keeps what it said before.
    checkBatch_.reset();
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

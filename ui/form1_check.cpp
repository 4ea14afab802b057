// The check cycle and the commands that schedule it.
#include "ui/form1.h"

#include "core/checkcycle.h"
#include "core/schedule.h"
#include "log/eventlog.h"
#include "ui/errorbox.h"
#include "ui/hosttablemodel.h"
#include "ui/screenrate.h"

#include <QCoreApplication>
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
    // A check hands control back to the window system after every machine.
    // A trigger handled then must not start a second check over the same
    // table and the same rows: it is dropped (or, for a tick coming due
    // during a check by hand, deferred below).
    if (cycleRunning_)
        return;
    cycleRunning_ = true;
    cycleScheduled_ = scheduled;
    const QPointer<Form1> alive(this);
    checkCycle();
    if (!alive)
        return;
    cycleRunning_ = false;
    cycleScheduled_ = false;
    if (scheduledCheckPending_ && !shuttingDown_) {
        scheduledCheckPending_ = false;
        runScheduledCheck();
    }
}

void Form1::runScheduledCheck()
{
    const QPointer<Form1> alive(this);
    runCheck(true);
    // Ticks that came meanwhile are dropped: the next check is N ticks on.
    if (alive)
        nb_minutes = 0;
}

void Form1::checkCycle()
{
    Module1 &m = ctx_.m;
    if (m.edition_en_cours)
        return;
    maj_ttdesuite->setEnabled(false);
    Command5->setEnabled(false);
    listModel->clear();
    nb_changements = 0;
    ProgressBar1->show();
    Picture1->show();

    const QPointer<Form1> alive(this);
    if (!m.tab_ip_rempli()) {
        ctx_.boxes.message(this, QStringLiteral("Pas d'adresses dans la liste !"), windowTitle(),
                           BoxIcon::Critical);
        if (alive)
            endCheckAfterFailure();
        return;
    }

    const int count = int(m.tab_ip.size());
    ProgressBar1->setMaximum(count);
    checkReport_.start();

    // Whatever ran while this check handed control back may have loaded the
    // table again (the editor closed) or be closing the program: the rest of
    // the check would then belong to a table that is gone.
    const quint64 generation = m.generationListe;
    const auto interrupted = [&] { return shuttingDown_ || m.generationListe != generation; };
    const auto probe = [this](const QString &ip) { return ping_ip(ip); };
    const checkcycle::ChangeWriter writeChange = [this](const t_machine &machine,
                                                        const QString &ancien,
                                                        const QString &nouveau) {
        const MaybeError error = eventlog::ecrire_log(
            ctx_.m, eventlog::changeLine(ctx_.clock, machine, ancien, nouveau));
        if (!error)
            checkReport_.changeWritten(machine.ip, machine.desc, ancien, nouveau);
        return error;
    };

    for (int i = 0; i < count; ++i) {
        if (interrupted() || i >= m.tab_ip.size()) {
            stopCheckQuietly();
            return;
        }
        // A copy: the table may be emptied while the probe's box is open.
        const QString ip = m.tab_ip.at(i).ip;
        const checkcycle::Probed probed = checkcycle::timedProbe(ctx_.clock, probe, ip);
        if (!alive)
            return;
        if (interrupted()) {
            stopCheckQuietly();
            return;
        }

        t_machine &machine = m.tab_ip[i];
        const checkcycle::Recorded recorded = checkcycle::record(machine, probed.result, writeChange);
        if (recorded.error) {
            showHandlerError(ctx_.boxes, this, *recorded.error, QStringLiteral("actu"));
            if (alive)
                endCheckAfterFailure();
            return;
        }
        if (recorded.changed)
            ++nb_changements;

        const checkcycle::RowText text = checkcycle::rowText(probed.result, probed.elapsedMs);
        listModel->appendRow(HostRow{checkcycle::rowKey(i), machine.ip, machine.desc, text.statut,
                                     text.temps,
                                     text.erreur ? HostRow::Style::Erreur : HostRow::Style::Ok});
        checkReport_.machineApplied(i, machine.ip, machine.desc, probed.result, probed.elapsedMs);
        ProgressBar1->setValue(i + 1);
        Label3->setText(checkcycle::progressText(i + 1, int(m.tab_ip.size())));

        QCoreApplication::processEvents();
        if (!alive)
            return;
    }
    if (interrupted()) {
        stopCheckQuietly();
        return;
    }

    listModel->flush();
    ProgressBar1->hide();
    Picture1->hide();
    Label1->setText(checkcycle::summaryText(nb_changements, listModel->totalRows(),
                                            eventlog::formatTime(ctx_.clock.currentTime())));
    Command5->setEnabled(true);
    maj_ttdesuite->setEnabled(true);
    emit checkCompleted(checkReport_.finish());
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
    ProgressBar1->hide();
    Picture1->hide();
    Command5->setEnabled(true);
    maj_ttdesuite->setEnabled(true);
}

void Form1::Command1_Click()
{
    Command1->setEnabled(false);
    Command5->setEnabled(true);
    maj_ttdesuite->setEnabled(true);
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

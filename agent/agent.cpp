/*
 * Drives the agent's schedule around one CheckRunner. begin writes the start and checking-started
 * lines, opens the store, starts the timer and runs a first check. Timer ticks and checkNow both
 * go through runCheck, which does nothing while a check runs or after stop. Both the completed and
 * failed signals end in checkEnded, which carries out a reload asked for during the check, so a
 * running check never sees its table change. Every message is one line passed to say_.
 */
#include "agent/agent.h"

#include "agent/hostsload.h"
#include "agent/logerror.h"
#include "check/checkcycle.h"
#include "log/eventlog.h"

Agent::Agent(Module1 &m, Probe &probe, Clock &clock, Settings settings,
             std::function<void(const QString &)> say, std::function<qint64()> now, QObject *parent)
    : QObject(parent), m_(m), clock_(clock), say_(std::move(say)), runner_(m, probe, clock),
      metrics_(settings.intervalMinutes)
{
    // The session asks metrics_ for the agent's families with each completed report, so the silent
    // counts advance once per completed check.
    runner_.session().keepMetrics(settings.metricsFile, std::move(now),
                                  [this](const CheckReport &report) { return metrics_.families(report); });
    connect(&runner_.session(), &MonitorSession::metricsFileFailed, this,
            [this](const QString &message) { say_(message); });
    // Whole minutes up to 32767 fit a timer's int of milliseconds.
    timer_.setInterval(settings.intervalMinutes * 60 * 1000);
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &Agent::runCheck);
    connect(&runner_, &CheckRunner::changeWritten, this, [this](const QString &line) { say_(line); });
    connect(&runner_, &CheckRunner::noMeans, this,
            [this] { say_(QStringLiteral("Unable to Create File Handle")); });
    connect(&runner_, &CheckRunner::completed, this, [this](const CheckReport &report) {
        emit checkCompleted(report);
        // This comes after checkCompleted is emitted, so listeners see the report before a pending
        // reload replaces m_.tab_ip.
        checkEnded();
    });
    // The checks go on without their store; said once.
    connect(&runner_.session(), &MonitorSession::storeUnavailable, this,
            [this](const StoreError &error) { say_(error.text()); });
    connect(&runner_, &CheckRunner::failed, this, [this](const QString &message) {
        say_(message);
        // A failed check also ends the check, so a reload held back by it still happens.
        checkEnded();
    });
}

QByteArray Agent::metricsText() const
{
    const QByteArray &text = runner_.session().metricsText();
    // An empty session text means no check has completed yet, so only the interval family is
    // served.
    return text.isEmpty() ? metrics_.beforeFirstCheck() : text;
}

std::optional<QString> Agent::begin()
{
    // If the start line cannot be written, begin returns before the store, the timer or the check
    // is started, and the caller only gets the message.
    if (const MaybeError error = eventlog::ecrire_log(m_, eventlog::startLine(clock_)))
        return cannotWriteLog(m_, *error);
    // As the window after "Démarrer": checking goes on even when this line
    // is lost.
    if (const MaybeError error = eventlog::ecrire_log(m_, eventlog::checkingLine(clock_)))
        say_(cannotWriteLog(m_, *error));
    // A big store is read whole while the first check runs.
    runner_.session().openStore();
    timer_.start();   // the second check comes one interval from now
    // Going through runCheck rather than runner_.start means an empty table is reported instead of
    // nothing starting silently.
    runCheck();
    return std::nullopt;
}

void Agent::runCheck()
{
    if (stopped_ || runner_.running())
        return;   // a tick during a check is dropped, as in the window
    // With no machines loaded the check is skipped and reported on every tick, while the timer
    // keeps running.
    if (!m_.tab_ip_rempli()) {
        say_(checkcycle::noAddressesText());
        return;
    }
    runner_.start();
}

void Agent::checkNow()
{
    runCheck();
}

void Agent::checkEnded()
{
    // A reload asked for during a check is done once that check has ended, unless the agent has
    // stopped in the meantime.
    if (reloadPending_ && !stopped_) {
        reloadPending_ = false;
        reloadNow();
    }
}

void Agent::reload()
{
    if (stopped_)
        return;
    if (runner_.running()) {
        reloadPending_ = true;   // the running check keeps its table
        return;
    }
    reloadNow();
}

void Agent::reloadNow()
{
    // The list is read whole into a separate table first. On any error m_.tab_ip is left as it was
    // and checking goes on with it.
    hostsload::Loaded loaded = hostsload::load(m_.chemin);
    if (!loaded.error.isEmpty()) {
        say_(loaded.error + QStringLiteral(" ; la liste en cours est gardée"));
        return;
    }
    // States move to the fresh table before it replaces the old one, so a machine still listed
    // keeps its last state.
    hostsload::keepStates(m_.tab_ip, loaded.table);
    m_.effacerListe();
    m_.tab_ip = std::move(loaded.table);
    const qsizetype count = m_.tab_ip.size();
    // Three machines read give "… relu : 3 machines" with the name from m_.fichier. A count of 1
    // or 0 takes "machine".
    say_(QStringLiteral("%1 relu : %2 %3")
             .arg(m_.fichier(QStringLiteral("ips.txt")))
             .arg(count)
             .arg(count > 1 ? QStringLiteral("machines") : QStringLiteral("machine")));
}

std::optional<QString> Agent::stop()
{
    // stopped_ is set first, so a later tick or reload does nothing. The stop line is written
    // after the running check has been abandoned.
    stopped_ = true;
    timer_.stop();
    runner_.abandon();
    if (const MaybeError error = eventlog::ecrire_log(m_, eventlog::stopLine(clock_)))
        return cannotWriteLog(m_, *error);
    return std::nullopt;
}

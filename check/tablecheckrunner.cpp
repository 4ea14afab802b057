#include "check/tablecheckrunner.h"

#include "check/checkcycle.h"
#include "log/eventlog.h"

#include <QPointer>

TableCheckRunner::TableCheckRunner(Module1 &m, Probe &probe, Clock &clock, QObject *parent)
    : QObject(parent), m_(m), probe_(probe), clock_(clock), reporter_(clock)
{
}

TableCheckRunner::~TableCheckRunner() = default;

bool TableCheckRunner::start()
{
    if (running_ || !m_.tab_ip_rempli())
        return false;
    running_ = true;
    ++serial_;
    reporter_.start();
    results_.assign(std::size_t(m_.tab_ip.size()), std::nullopt);
    applied_ = 0;
    QStringList addresses;
    QList<monitor::State> states;
    addresses.reserve(m_.tab_ip.size());
    states.reserve(m_.tab_ip.size());
    for (const t_machine &machine : std::as_const(m_.tab_ip)) {
        addresses << machine.ip;
        states << monitor::stateOf(machine.etat);
    }
    // Every check's requests go out here and only here, so that whatever
    // sits between a check and the network is chosen in one place.
    batch_ = CheckBatch::start(probe_, addresses, states, [this](int index, const ProbeResult &result) {
        resultIn(index, result);
    });
    return true;
}

void TableCheckRunner::abandon()
{
    running_ = false;
    results_.clear();
    applied_ = 0;
    // Moved out first: a batch that calls back while it goes finds no check.
    const std::unique_ptr<CheckBatch> dropped = std::move(batch_);
}

void TableCheckRunner::resultIn(int index, const ProbeResult &result)
{
    if (!running_ || index < 0 || std::size_t(index) >= results_.size() || results_[std::size_t(index)])
        return;
    results_[std::size_t(index)] = result;
    applyKnownResults();
}

void TableCheckRunner::applyKnownResults()
{
    // A slot of this runner is still running below (a box is open): the
    // results that come in meanwhile wait, and that frame applies them once
    // the slot returns.
    if (applying_)
        return;
    applying_ = true;
    const QPointer<TableCheckRunner> self(this);
    // Whatever check is running when a slot returns is the one applied on:
    // the same one, or one a slot started.
    while (running_) {
        if (applied_ == results_.size())
            complete();
        else if (results_[applied_])
            applyNext();
        else
            break;
        if (!self)
            return;   // deleted by a slot
    }
    applying_ = false;
}

bool TableCheckRunner::stillApplying(quint64 serial) const
{
    return running_ && serial_ == serial;
}

bool TableCheckRunner::stopsHere()
{
    // The table may also have been loaded again, shorter, under the check.
    if (!(stopWhen_ && stopWhen_()) && applied_ < std::size_t(m_.tab_ip.size()))
        return false;
    abandon();
    emit cutShort();
    return true;
}

// The next machine in table order, whose result is known.
void TableCheckRunner::applyNext()
{
    const QPointer<TableCheckRunner> self(this);
    const quint64 serial = serial_;
    if (stopsHere())
        return;
    const int index = int(applied_);
    const ProbeResult result = *results_[applied_];
    if (result.state == monitor::State::Unknown) {
        emit noMeans();
        if (!self || !stillApplying(serial) || stopsHere())
            return;
    }

    // The change line is written before the state moves; it is sent on
    // only once the machine is done with, since a slot may end the check.
    QString line;
    const checkcycle::ChangeWriter writeChange = [this, &line](const t_machine &changed,
                                                               const QString &ancien,
                                                               const QString &nouveau) {
        line = eventlog::changeLine(clock_, changed, ancien, nouveau);
        const MaybeError error = eventlog::ecrire_log(m_, line);
        if (!error)
            reporter_.changeWritten(changed.ip, changed.desc, monitor::stateOf(ancien), monitor::stateOf(nouveau));
        return error;
    };
    t_machine &machine = m_.tab_ip[index];
    const checkcycle::Recorded recorded = checkcycle::record(machine, result.state, writeChange);
    if (recorded.error) {
        abandon();
        emit failed(*recorded.error);
        return;
    }
    reporter_.machineApplied(index, machine.ip, machine.desc, result);
    ++applied_;
    if (recorded.changed) {
        emit changeWritten(line);
        if (!self || !stillApplying(serial))
            return;
    }
    emit machineApplied(index, result, recorded.changed);
}

void TableCheckRunner::complete()
{
    if (batch_)
        reporter_.confirmationsCounted(batch_->confirmationsSent(), batch_->confirmationsAnswered());
    CheckReport report = reporter_.finish();
    abandon();   // nothing is left of it to apply
    emit completed(report);
}

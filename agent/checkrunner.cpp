#include "agent/checkrunner.h"

#include "agent/logerror.h"

#include "check/checkbatch.h"
#include "check/checkcycle.h"
#include "log/eventlog.h"

CheckRunner::CheckRunner(Module1 &m, Probe &probe, Clock &clock, QObject *parent)
    : QObject(parent), m_(m), probe_(probe), clock_(clock), reporter_(clock)
{
}

CheckRunner::~CheckRunner() = default;

bool CheckRunner::start()
{
    if (running_ || !m_.tab_ip_rempli())
        return false;
    running_ = true;
    noMeansSaid_ = false;
    reporter_.start();
    results_.assign(std::size_t(m_.tab_ip.size()), std::nullopt);
    applied_ = 0;
    QStringList addresses;
    QStringList states;
    addresses.reserve(m_.tab_ip.size());
    states.reserve(m_.tab_ip.size());
    for (const t_machine &machine : std::as_const(m_.tab_ip)) {
        addresses << machine.ip;
        states << machine.etat;
    }
    batch_ = startProbe(addresses, states);
    return true;
}

// Every check's requests go out here and only here, so that whatever sits
// between a check and the network is chosen in one place.
// A machine that answered at the last check is asked once more before its
// silence counts, as in the window.
std::unique_ptr<CheckBatch> CheckRunner::startProbe(const QStringList &addresses,
                                                    const QStringList &states)
{
    return CheckBatch::start(probe_, addresses, states, [this](int index, const ProbeResult &result) {
        resultIn(index, result);
    });
}

void CheckRunner::abandon()
{
    batch_.reset();
    results_.clear();
    running_ = false;
}

void CheckRunner::resultIn(int index, const ProbeResult &result)
{
    if (!running_ || index < 0 || std::size_t(index) >= results_.size() || results_[std::size_t(index)])
        return;
    results_[std::size_t(index)] = result;
    applyKnownResults();
}

void CheckRunner::applyKnownResults()
{
    const int count = int(results_.size());
    while (running_ && applied_ < count && results_[std::size_t(applied_)]) {
        if (!apply(applied_, *results_[std::size_t(applied_)]))
            return;
        ++applied_;
    }
    if (running_ && applied_ == count) {
        if (batch_)
            reporter_.confirmationsCounted(batch_->confirmationsSent(), batch_->confirmationsAnswered());
        batch_.reset();
        results_.clear();
        running_ = false;
        emit completed(reporter_.finish());
    }
}

bool CheckRunner::apply(int index, const ProbeResult &result)
{
    if (result.result.isEmpty() && !noMeansSaid_) {
        noMeansSaid_ = true;
        emit noMeans();
    }
    t_machine &machine = m_.tab_ip[index];
    const checkcycle::ChangeWriter writeChange = [this](const t_machine &changed,
                                                        const QString &ancien,
                                                        const QString &nouveau) {
        const QString line = eventlog::changeLine(clock_, changed, ancien, nouveau);
        const MaybeError error = eventlog::ecrire_log(m_, line);
        if (!error) {
            reporter_.changeWritten(changed.ip, changed.desc, ancien, nouveau);
            emit changeWritten(line);
        }
        return error;
    };
    const checkcycle::Recorded recorded = checkcycle::record(machine, result.result, writeChange);
    if (recorded.error) {
        const QString message = cannotWriteLog(m_, *recorded.error);
        abandon();
        emit failed(message);
        return false;
    }
    reporter_.machineApplied(index, machine.ip, machine.desc, result.result, result.elapsedMs);
    return true;
}

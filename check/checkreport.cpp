#include "check/checkreport.h"

#include "icmp/probe.h"

int CheckReport::notAnswering() const
{
    int count = 0;
    for (const Machine &machine : machines)
        if (machine.result != probe::ok)
            ++count;
    return count;
}

void CheckReporter::start()
{
    report_ = CheckReport();
    startTicks_ = clock_.GetTickCount();
}

void CheckReporter::changeWritten(const QString &ip, const QString &desc, const QString &ancien,
                                  const QString &nouveau)
{
    report_.changes.append({ip, desc, ancien, nouveau});
}

void CheckReporter::machineApplied(int index, const QString &ip, const QString &desc,
                                   const ProbeResult &result)
{
    CheckReport::Machine machine{index, ip, desc, result.result, result.elapsedMs};
    machine.probedAddress = result.probedAddress;
    machine.lookupFailure = result.lookupFailure;
    report_.machines.append(machine);
}

void CheckReporter::confirmationsCounted(int sent, int answered)
{
    report_.confirmations = sent;
    report_.confirmed = answered;
}

CheckReport CheckReporter::finish()
{
    // Modulo 2^32, like the probe times: a counter that wraps still gives
    // the real duration.
    report_.durationMs = clock_.GetTickCount() - startTicks_;
    CheckReport done = std::move(report_);
    report_ = CheckReport();
    return done;
}

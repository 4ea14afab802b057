/*
 * Builds a CheckReport while a check runs. start() clears it and notes the tick count, the feed
 * calls append change lines and machine results or set the confirmation counts, and finish()
 * stamps the duration and hands the report over.
 */
#include "check/checkreport.h"

#include "icmp/probe.h"

int CheckReport::notAnswering() const
{
    int count = 0;
    // Any result that is not up counts here, so Down and Unknown are both included.
    for (const Machine &machine : machines)
        if (!machine.result.up())
            ++count;
    return count;
}

void CheckReporter::start()
{
    report_ = CheckReport();
    startTicks_ = clock_.GetTickCount();
}

void CheckReporter::changeWritten(const QString &ip, const QString &desc, monitor::State ancien,
                                  monitor::State nouveau)
{
    report_.changes.append({ip, desc, ancien, nouveau});
}

void CheckReporter::machineApplied(int index, const QString &ip, const QString &desc,
                                   const ProbeResult &result)
{
    report_.machines.append({index, ip, desc, result});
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
    // Reset after the move so the reporter never goes on from a moved-from report.
    CheckReport done = std::move(report_);
    report_ = CheckReport();
    return done;
}

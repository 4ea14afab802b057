/*
 * Starts a one-address batch and runs a local event loop until its single result arrives, then
 * returns that result.
 */
#include "icmp/probe_wait.h"

#include <QEventLoop>

ProbeResult probeAndWait(Probe &probe, const QString &address)
{
    QEventLoop loop;
    ProbeResult answer;
    bool done = false;
    const auto batch = probe.start({address}, [&](int, const ProbeResult &result) {
        answer = result;
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
    return answer;
}

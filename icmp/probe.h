#pragma once
// The ICMP echo seam. A batch sends one echo request per address and reports
// each answer or time-out as it comes in, from the event loop: the caller
// never waits on the network.
#include "icmp/wire/handles.h"
#include "monitor/result.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// One machine's answer: the program's one result type.
using ProbeResult = monitor::Result;

// Destroying a batch drops what it still has outstanding: its callback is
// not called again.
class ProbeBatch {
public:
    virtual ~ProbeBatch() = default;
};

class Probe {
public:
    // Called once per address with its index in the batch, in any order,
    // always from the event loop and never from within start().
    using Done = std::function<void(int index, const ProbeResult &result)>;

    virtual ~Probe() = default;
    virtual std::unique_ptr<ProbeBatch> start(const QStringList &addresses, Done done) = 0;
    // The same, for requests that others wait for (a machine asked a second
    // time, whose row holds up the rows below it): they go out before every
    // request still waiting in line. By default the line is not jumped.
    virtual std::unique_ptr<ProbeBatch> startAhead(const QStringList &addresses, Done done)
    {
        return start(addresses, std::move(done));
    }
};

// The real probe of this platform.
std::unique_ptr<Probe> makeSystemProbe(EchoHandles handles = {});

#pragma once
// The ICMP echo seam. A batch sends one echo request per address and reports
// each answer or time-out as it comes in, from the event loop: the caller
// never waits on the network.
#include "icmp/wire/handles.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace probe {
inline const QString ok = QStringLiteral("ok");
inline const QString erreur = QStringLiteral("erreur");
}

struct ProbeResult {
    // Why a host name got no fresh address from its lookup.
    enum class LookupFailure {
        None,
        NoSuchName,   // the name does not exist, or has no address to probe
        NoAnswer,     // no name server answered in time, or it failed
    };

    // "ok", "erreur", or the empty text when no means of sending an echo
    // could be opened (nothing shown here: the caller reports it).
    QString result;
    // The round trip in whole milliseconds: from the request's send to its
    // reply. Meaningless for "erreur". A name's lookup is not part of it.
    quint32 elapsedMs = 0;
    // For a host name: the address the request went to, as text. Empty for
    // an address typed as such, and for a name that could not be looked up.
    QString probedAddress = {};
    // For a host name whose lookup failed. With a probed address, the last
    // good address of the name was used instead; without, nothing was sent.
    LookupFailure lookupFailure = LookupFailure::None;
};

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

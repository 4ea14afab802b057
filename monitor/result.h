#pragma once
// What one check found of one machine: the one result the probe gives, the
// table shows, and the log, the store, the metrics and the history keep.
#include "monitor/state.h"

#include <QString>
#include <QtGlobal>

namespace monitor {

// Why a host name got no fresh address from its lookup.
enum class LookupFailure : quint8 {
    None,
    NoSuchName,   // the name does not exist, or has no address to probe
    NoAnswer,     // no name server answered in time, or it failed
};

struct Result {
    // Up or Down; Unknown when no means of sending an echo could be opened
    // (nothing shown for it: the caller reports it).
    State state = State::Unknown;
    // Up: from the request's send to its reply, in microseconds. Unknown:
    // the time spent finding no means, which the table shows as it did.
    // Always 0 for Down. A name's lookup is not part of it.
    quint32 roundTripUs = 0;
    // For a host name: the address the request went to, as text. Empty for
    // an address typed as such, and for a name that could not be looked up.
    QString probedAddress = {};
    // For a host name whose lookup failed. With a probed address, the last
    // good address of the name was used instead; without, nothing was sent.
    LookupFailure lookupFailure = LookupFailure::None;
    // Decided by a second request, sent because the machine answered at the
    // check before and was silent at first.
    bool askedAgain = false;
    // The echo requests behind the result and the replies to them.
    quint8 echoesSent = 1;
    quint8 echoesReceived = 0;

    bool up() const { return state == State::Up; }
    // The round trip in whole milliseconds, as the table shows it.
    quint32 roundTripMs() const { return roundTripUs / 1000; }
    // Nothing was sent: a name whose lookup gave no address.
    bool sentNothing() const { return probedAddress.isEmpty() && lookupFailure != LookupFailure::None; }
};

inline Result upAfter(quint32 roundTripUs)
{
    Result result;
    result.state = State::Up;
    result.roundTripUs = roundTripUs;
    result.echoesReceived = 1;
    return result;
}

inline Result down()
{
    Result result;
    result.state = State::Down;
    return result;
}

// No means of probing: no echo went out.
inline Result unprobed()
{
    Result result;
    result.echoesSent = 0;
    return result;
}

}

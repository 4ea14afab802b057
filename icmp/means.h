#pragma once
// A means that carries many echo requests at once, each known by its
// sequence number, and reports their answers as they come in.
#include "icmp/wire/destination.h"
#include "monitor/state.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace echo {

struct Answer {
    quint16 sequence = 0;
    // Up or Down; Unknown when the means turned out unable to send at all
    // (the ping program could not open its socket).
    monitor::State state = monitor::State::Unknown;
    quint32 roundTripUs = 0;
};

class Means {
public:
    using Answered = std::function<void(const Answer &)>;
    virtual ~Means() = default;

    // Requests it can carry at once.
    virtual int capacity() const = 0;
    // How long a request may take before it is given up, from its send.
    virtual int timeoutMs() const = 0;
    // Sends one request; false when it fails at once (no route, no process).
    // `sentAtNs` receives the real-time clock reading at the send.
    virtual bool send(quint16 sequence, const echoaddr::Destination &destination, qint64 &sentAtNs) = 0;
    // The request is over for the asker (time-out, or no one waits any
    // more): let go of whatever it still holds.
    virtual void forget(quint16 sequence) = 0;
    // Takes in every answer already waiting, before the engine lets any
    // request run out: what arrived in time counts, however late it is read.
    virtual void drain() {}
    // Who gets the answers; set once, before the first send.
    void onAnswer(Answered answered) { answered_ = std::move(answered); }

protected:
    void answer(const Answer &a) const
    {
        if (answered_)
            answered_(a);
    }

private:
    Answered answered_;
};

// The real-time clock in nanoseconds, the clock of kernel receive stamps.
qint64 realTimeNs();

// Whole microseconds between two real-time readings; 0 when the clock went
// back in between.
quint32 wholeUs(qint64 fromNs, qint64 toNs);

}

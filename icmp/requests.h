#pragma once
// The book of echo requests in flight: each holds its own sequence number
// until its answer or its time-out, and sequence numbers are handed out in
// turn from a random start, so that a number comes back only after tens of
// thousands of later requests (long after any late reply to it).
#include "icmp/wire/destination.h"

#include <QtGlobal>
#include <chrono>
#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

namespace echo {

using SteadyClock = std::chrono::steady_clock;

// At most this many requests wait for their answer at once: as many as the
// pace lets leave within one time-out, so that silent machines do not slow
// the pace down.
inline constexpr int maxOutstanding = 2000;
// At most one request leaves per this gap, on average.
inline constexpr std::chrono::microseconds sendGap{1000};

// Who asked for a request: a batch and the index of the address in it.
struct Asker {
    quint64 batch = 0;
    int index = 0;
};

struct InFlight {
    Asker asker;
    echoaddr::Destination destination;
    SteadyClock::time_point deadline;
    qint64 sentAtNs = 0;   // real-time clock, the clock of kernel receive stamps
};

class RequestBook {
public:
    explicit RequestBook(quint16 firstSequence) : next_(firstSequence) {}

    int size() const { return int(inFlight_.size()); }
    bool full() const { return size() >= maxOutstanding; }

    // Books a request under a free sequence number; nothing when full.
    std::optional<quint16> add(const InFlight &request);
    const InFlight *find(quint16 sequence) const;
    InFlight *find(quint16 sequence);
    // Ends a request: it is no longer in flight, its number is free again.
    std::optional<InFlight> take(quint16 sequence);
    // Ends every request whose deadline is not after `now`, in send order.
    std::vector<std::pair<quint16, InFlight>> takeExpired(SteadyClock::time_point now);
    std::optional<SteadyClock::time_point> earliestDeadline();
    // Every request in flight, so that their asker can be told or dropped.
    std::vector<quint16> sequences() const;

private:
    void dropStale();

    quint16 next_;
    std::unordered_map<quint16, InFlight> inFlight_;
    // Sequence numbers in deadline order; entries already taken are skipped.
    std::deque<std::pair<quint16, SteadyClock::time_point>> byDeadline_;
};

// Paces sends to one per gap on a fixed cadence: a wake-up of the probe's
// thread that comes late sends what the cadence allowed meanwhile, at most
// `catchUp` requests back to back, so that over any stretch of a check the
// rate stays one per gap.
class SendPacer {
public:
    static constexpr int catchUp = 4;
    explicit SendPacer(std::chrono::microseconds gap = sendGap) : gap_(gap) {}
    bool mayGo(SteadyClock::time_point now) const { return now >= nextSlot_; }
    void sent(SteadyClock::time_point now)
    {
        nextSlot_ = std::max(nextSlot_, now - catchUp * gap_) + gap_;
    }
    SteadyClock::time_point nextSlot() const { return nextSlot_; }

private:
    std::chrono::microseconds gap_;
    SteadyClock::time_point nextSlot_{};
};

}

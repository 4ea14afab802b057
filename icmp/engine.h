#pragma once
// Keeps many echo requests in flight on Qt's event loop. Requests wait in
// line, leave paced (one per millisecond, at most 2000 at once, fewer when
// the means carries fewer), and each ends on its own answer or on its own
// time-out counted from its send. One timer wakes the engine for the next
// send, the earliest time-out, or results to hand over; the means' socket
// or process notifiers bring the answers. Nothing here ever blocks.
#include "icmp/means.h"
#include "icmp/requests.h"
#include "icmp/probe.h"

#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

namespace echo {

class Engine final : public QObject {
public:
    using Delivered = std::function<void(const Asker &asker, const ProbeResult &result)>;

    explicit Engine(Delivered delivered, quint16 firstSequence);
    ~Engine() override;

    // The means from now on; without one every request gets the empty
    // result. Only while nothing is in flight.
    void setMeans(std::unique_ptr<Means> means);
    Means *means() const { return means_.get(); }
    bool idle() const { return waiting_.empty() && book_.size() == 0 && ready_.empty(); }

    // Queues one request; its result comes through `delivered`, later.
    // `ahead`: before every request still waiting that is not ahead itself.
    void submit(const Asker &asker, const QString &address, bool ahead = false);
    // Drops every request of the batch, waiting or in flight: no result of
    // it is delivered any more.
    void cancel(quint64 batch);

    int inFlight() const { return book_.size(); }
    // The requests in flight, for a means that must know their destination.
    const RequestBook &book() const { return book_; }

private:
    struct Waiting {
        Asker asker;
        std::optional<echoaddr::Destination> destination;   // nothing: not an address we send to
        bool ahead = false;
    };
    void pump();
    void expire(SteadyClock::time_point now);
    void sendDue(SteadyClock::time_point now);
    void answered(const Answer &answer);
    void finish(const Asker &asker, ProbeResult result);
    void schedule(bool countReady = true);
    void deliverReady();

    Delivered delivered_;
    std::unique_ptr<Means> means_;
    // Set when the means answered that it cannot send at all: the requests
    // still waiting get the empty result without trying it again.
    bool meansFailed_ = false;
    RequestBook book_;
    SendPacer pacer_;
    std::deque<Waiting> waiting_;
    std::deque<std::pair<Asker, ProbeResult>> ready_;
    QTimer wake_;
};

}

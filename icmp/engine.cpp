/*
 * Moves requests through three stages: waiting_ in send order, book_ for those sent until an
 * answer or their deadline, and ready_ for finished results until delivery. All work happens in
 * pump, run by the single-shot precise timer wake_: it drains the means, expires late requests,
 * sends what pacing and room allow, re-arms the timer and only then hands results to delivered_.
 * Answers reach answered through the callback set in setMeans; it only books the result and wakes
 * pump at once.
 */
#include "icmp/engine.h"

#include "icmp/address.h"

#include <algorithm>

namespace echo {

Engine::Engine(Delivered delivered, quint16 firstSequence)
    : delivered_(std::move(delivered)), book_(firstSequence)
{
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    connect(&wake_, &QTimer::timeout, this, &Engine::pump);
}

Engine::~Engine() = default;

void Engine::setMeans(std::unique_ptr<Means> means)
{
    means_ = std::move(means);
    // A new means starts with no recorded failure, and its answers are routed to answered.
    meansFailed_ = false;
    if (means_)
        means_->onAnswer([this](const Answer &answer) { answered(answer); });
}

void Engine::submit(const Asker &asker, const QString &address, bool ahead)
{
    if (idle())
        meansFailed_ = false;   // a new round tries the means again
    const Waiting request{asker, probeaddress::destinationOf(address), ahead};
    // With waiting_ holding a1, n1, n2 (a ahead, n not), a new ahead request a2 lands before n1:
    // a1, a2, n1, n2.
    if (ahead) {
        // Requests ahead keep their own order among themselves.
        const auto behind = std::find_if(waiting_.begin(), waiting_.end(),
                                         [](const Waiting &w) { return !w.ahead; });
        waiting_.insert(behind, request);
    } else {
        waiting_.push_back(request);
    }
    schedule();
}

void Engine::cancel(quint64 batch)
{
    std::erase_if(waiting_, [batch](const Waiting &w) { return w.asker.batch == batch; });
    std::erase_if(ready_, [batch](const auto &r) { return r.first.batch == batch; });
    // Each booked request of the batch is taken out and forgotten by the means, so a late answer
    // finds nothing in book_ and is dropped.
    for (const quint16 sequence : book_.sequences()) {
        if (book_.find(sequence)->asker.batch != batch)
            continue;
        book_.take(sequence);
        means_->forget(sequence);
    }
    schedule();
}

void Engine::pump()
{
    const auto now = SteadyClock::now();
    if (means_)
        means_->drain();
    expire(now);
    sendDue(now);
    // Armed before the results go out: a box opened by their receiver runs
    // its own event loop, in which the engine must go on.
    schedule(false);
    deliverReady();
}

void Engine::expire(SteadyClock::time_point now)
{
    for (const auto &[sequence, request] : book_.takeExpired(now)) {
        means_->forget(sequence);
        finish(request.asker, monitor::down());
    }
}

void Engine::sendDue(SteadyClock::time_point now)
{
    while (!waiting_.empty()) {
        const Waiting next = waiting_.front();
        // Without a means, or after a failure this round, everything waiting ends unprobed at
        // once, with no pacing.
        if (!means_ || meansFailed_) {
            waiting_.pop_front();
            finish(next.asker, monitor::unprobed());
            continue;
        }
        // A text that gave no destination ends down with echoesSent 0: nothing went out.
        if (!next.destination) {
            waiting_.pop_front();
            ProbeResult nothingSent = monitor::down();
            nothingSent.echoesSent = 0;
            finish(next.asker, nothingSent);
            continue;
        }
        // Sending stops at the lower of the means' capacity and maxOutstanding, or when the pacer
        // has no slot yet; schedule re-arms the timer.
        if (book_.size() >= std::min(means_->capacity(), maxOutstanding) || !pacer_.mayGo(now))
            return;
        waiting_.pop_front();
        pacer_.sent(now);
        const InFlight request{next.asker, *next.destination,
                               now + std::chrono::milliseconds(means_->timeoutMs()), 0};
        // The request is booked first so that its sequence exists for the send; a failed send
        // takes it back out, ends it down and the loop goes on.
        const quint16 sequence = *book_.add(request);
        qint64 sentAtNs = 0;
        if (!means_->send(sequence, *next.destination, sentAtNs)) {
            book_.take(sequence);
            finish(next.asker, monitor::down());
            continue;
        }
        book_.find(sequence)->sentAtNs = sentAtNs;
    }
}

void Engine::answered(const Answer &answer)
{
    const std::optional<InFlight> request = book_.take(answer.sequence);
    if (!request)
        return;   // already over: a duplicate, or a reply after its time-out
    // An Unknown answer marks the means failed for the round: later requests end unprobed until
    // submit finds the engine idle.
    if (answer.state == monitor::State::Unknown)
        meansFailed_ = true;
    finish(request->asker, answer.state == monitor::State::Up ? monitor::upAfter(answer.roundTripUs)
                           : answer.state == monitor::State::Down ? monitor::down()
                                                                  : monitor::unprobed());
    // Hand it over once the means has read all it has.
    wake_.start(0);
}

void Engine::finish(const Asker &asker, ProbeResult result)
{
    ready_.emplace_back(asker, std::move(result));
}

// Wakes at the earliest of: now for ready results (unless countReady is false, as in pump, which
// delivers them next), now when the front request ends without a send, the pacer's next slot when
// there is room, and the earliest deadline in book_. With none the timer stops; the wait is
// rounded up to whole milliseconds so it never fires early.
void Engine::schedule(bool countReady)
{
    using namespace std::chrono;
    const auto now = SteadyClock::now();
    std::optional<SteadyClock::time_point> next;
    if (countReady && !ready_.empty())
        next = now;
    if (!waiting_.empty()) {
        const bool room = !means_ || meansFailed_
            || book_.size() < std::min(means_->capacity(), maxOutstanding);
        const bool immediate = !waiting_.front().destination || !means_ || meansFailed_;
        if (immediate)
            next = now;
        else if (room)
            next = std::min(next.value_or(pacer_.nextSlot()), pacer_.nextSlot());
    }
    if (const auto deadline = book_.earliestDeadline())
        next = std::min(next.value_or(*deadline), *deadline);
    if (!next) {
        wake_.stop();
        return;
    }
    const auto wait = ceil<milliseconds>(std::max(*next - now, SteadyClock::duration::zero()));
    wake_.start(wait);
}

void Engine::deliverReady()
{
    // A result's receiver may open a box with its own event loop, where this
    // runs again: every result is taken off the line before it is handed on.
    while (!ready_.empty()) {
        const auto [asker, result] = ready_.front();
        ready_.pop_front();
        delivered_(asker, result);
    }
}

}

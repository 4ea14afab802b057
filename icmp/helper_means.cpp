#include "icmp/helper_means.h"

#include "icmp/wire/packet.h"
#include "icmp/wire/stamps.h"

#include <vector>

namespace echo {

namespace {

constexpr int startWaitMs = 10000;
constexpr int backstopMs = 1000;

}

HelperMeans::HelperMeans(QString path) : path_(std::move(path)) {}

HelperMeans::~HelperMeans()
{
    notifier_.reset();
}

bool HelperMeans::startAndWait()
{
    std::unique_ptr<helperprocess::Process> process = helperprocess::Process::start(path_);
    if (!process || !process->waitReady(startWaitMs))
        return false;
    attach(std::move(process));
    return true;
}

void HelperMeans::restartIfGone()
{
    if (!process_)
        attach(helperprocess::Process::start(path_));
}

void HelperMeans::attach(std::unique_ptr<helperprocess::Process> process)
{
    process_ = std::move(process);
    held_.clear();
    if (!process_)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(process_->fd(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { readEvents(); });
}

int HelperMeans::capacity() const
{
    return helperwire::maxOutstanding;
}

int HelperMeans::timeoutMs() const
{
    return icmp::timeoutMs + backstopMs;
}

bool HelperMeans::send(quint16 sequence, const echoaddr::Destination &destination, qint64 &sentAtNs)
{
    // A number the helper still holds (its request was dropped by the
    // asker but not yet reported) would end it: never send it again early.
    if (!process_ || held_.count(sequence))
        return false;
    sentAtNs = realTimeNs();
    if (!process_->send(helperwire::requestFor(sequence, destination)))
        return false;
    held_[sequence] = Held{};
    return true;
}

void HelperMeans::forget(quint16 sequence)
{
    const auto it = held_.find(sequence);
    if (it != held_.end())
        it->second.asked = false;
}

void HelperMeans::readEvents()
{
    if (!process_)
        return;
    std::vector<helperwire::Event> events;
    const bool alive = process_->readEvents(events);
    for (const helperwire::Event &event : events) {
        if (event.outcome == helperwire::Outcome::Ready)
            continue;
        const auto it = held_.find(event.sequence);
        if (it == held_.end())
            continue;   // not ours to wait for (a helper that lost count)
        const bool asked = it->second.asked;
        held_.erase(it);
        if (!asked)
            continue;
        Answer a{event.sequence, monitor::State::Down, 0};
        // The helper's own stamps, both on the real-time clock: the kernel's
        // receive time decides, not when anyone read it.
        if (event.outcome == helperwire::Outcome::Answered && stamps::inTime(event.sentNs, event.receivedNs))
            a = {event.sequence, monitor::State::Up, stamps::wholeUs(event.sentNs, event.receivedNs)};
        answer(a);
    }
    if (!alive)
        lost();
}

void HelperMeans::lost()
{
    // The requests it held will never be answered: silent, each of them.
    std::vector<quint16> waiting;
    for (const auto &[sequence, held] : held_)
        if (held.asked)
            waiting.push_back(sequence);
    held_.clear();
    // This may run inside the notifier's own signal: it goes once that is over.
    notifier_->setEnabled(false);
    notifier_.release()->deleteLater();
    process_.reset();
    for (const quint16 sequence : waiting)
        answer({sequence, monitor::State::Down, 0});
}

}

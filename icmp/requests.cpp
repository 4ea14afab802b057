/*
 * Keeps requests in a hash by sequence number, plus a deque of (sequence, deadline) pairs in the
 * order they were added. take() removes an entry from the hash only. Deque entries whose request
 * has ended are dropped lazily, whenever the front deadline is read.
 */
#include "icmp/requests.h"

namespace echo {

std::optional<quint16> RequestBook::add(const InFlight &request)
{
    if (full())
        return std::nullopt;
    // At most maxOutstanding numbers are taken, so a free one is near.
    while (inFlight_.count(next_))
        ++next_;
    const quint16 sequence = next_++;
    inFlight_.emplace(sequence, request);
    byDeadline_.emplace_back(sequence, request.deadline);
    return sequence;
}

const InFlight *RequestBook::find(quint16 sequence) const
{
    const auto it = inFlight_.find(sequence);
    return it == inFlight_.end() ? nullptr : &it->second;
}

InFlight *RequestBook::find(quint16 sequence)
{
    const auto it = inFlight_.find(sequence);
    return it == inFlight_.end() ? nullptr : &it->second;
}

std::optional<InFlight> RequestBook::take(quint16 sequence)
{
    const auto it = inFlight_.find(sequence);
    if (it == inFlight_.end())
        return std::nullopt;
    InFlight request = it->second;
    inFlight_.erase(it);
    return request;
}

void RequestBook::dropStale()
{
    // An entry is stale once its request has ended, or when its number was
    // taken and booked again (the deadline then differs).
    while (!byDeadline_.empty()) {
        const auto &[sequence, deadline] = byDeadline_.front();
        const InFlight *request = find(sequence);
        // A live entry at the front stops the sweep. Stale entries behind it are dropped later,
        // when they reach the front.
        if (request && request->deadline == deadline)
            return;
        byDeadline_.pop_front();
    }
}

std::vector<std::pair<quint16, InFlight>> RequestBook::takeExpired(SteadyClock::time_point now)
{
    std::vector<std::pair<quint16, InFlight>> expired;
    // Takes fronts while their deadline is not after now. For example, with deadlines 5, 7 and 9
    // and now 7, the first two are taken. take() cannot come back empty here, because dropStale
    // has just found the front live.
    for (dropStale(); !byDeadline_.empty() && byDeadline_.front().second <= now; dropStale()) {
        const quint16 sequence = byDeadline_.front().first;
        byDeadline_.pop_front();
        expired.emplace_back(sequence, *take(sequence));
    }
    return expired;
}

std::optional<SteadyClock::time_point> RequestBook::earliestDeadline()
{
    dropStale();
    if (byDeadline_.empty())
        return std::nullopt;
    return byDeadline_.front().second;
}

// Order follows the unordered_map, so it is unspecified.
std::vector<quint16> RequestBook::sequences() const
{
    std::vector<quint16> all;
    all.reserve(inFlight_.size());
    for (const auto &entry : inFlight_)
        all.push_back(entry.first);
    return all;
}

}

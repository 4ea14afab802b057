/*
 * Applies the hold rule of holds.h. A Track keeps a machine's last three checks. Holds::add draws
 * each result's span once the check after it is known, or for a first check the one after that.
 * Holds::finish draws whatever is still pending, with no next check. Every span is clipped to the
 * period and to `now`, then handed to append, which joins it to the machine's last span when they
 * meet in the same state.
 */
#include "store/holds.h"

#include <QtNumeric>
#include <limits>

namespace holds {

namespace {

// The least a result may hold, whatever its gap: limitMs(60 s) is 10 minutes, while limitMs(30
// min) is an hour.
constexpr qint64 firstHoldMs = 10 * 60 * 1000;

// Check times come from the store's rows, which a damaged file may set to
// anything: sums and differences of them stop at the ends of the range
// instead of overflowing.
qint64 plus(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // Addition overflows only when both operands share a sign, so the sign of b tells which end
    // was passed.
    if (qAddOverflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

qint64 minus(qint64 a, qint64 b)
{
    qint64 difference = 0;
    // a − b overflows only when b's sign differs from a's, so a negative b means the true
    // difference lay above the maximum.
    if (qSubOverflow(a, b, &difference))
        return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return difference;
}

}

Track Track::after(const Check &check, qint64 gap)
{
    Track track;
    // A phantom check one gap earlier, in the same state, with count 3: the next add takes the
    // count > 2 branch. It draws nothing for the undrawn folded check and measures the new check's
    // gap from it.
    track.first = track.previous = {minus(check.time, gap), check.state, false};
    track.last = check;
    track.last.drawn = false;
    track.count = 3;
    return track;
}

qint64 limitMs(qint64 gap)
{
    return qMax(plus(gap, gap), firstHoldMs);
}

history::State historyState(monitor::State state)
{
    return state == monitor::State::Up ? history::State::Up
        : state == monitor::State::Down ? history::State::Down
                                       : history::State::Unknown;
}

void append(history::MachineLog &machine, qint64 from, qint64 to, history::State state)
{
    if (to <= from || state == history::State::Unknown)
        return;
    if (!machine.spans.isEmpty()) {
        history::Span &last = machine.spans.last();
        if (last.state == state && last.to == from) {
            last.to = to;
            return;
        }
    }
    machine.spans.append({from, to, state});
}

bool Holds::add(history::MachineLog &machine, Track &track, const Check &check) const
{
    const bool changed = track.count > 0 && track.last.state != check.state;
    if (changed)
        machine.lastChange = check.time;
    if (track.count == 0) {
        track.first = check;
    } else if (track.count == 2) {
        // Only now is the first check's gap known: the one between its next two checks. Checks at
        // 0, 60 s and 120 s give it 60 s, so it is drawn from 0 until 60 s.
        hold(machine, track.first, minus(check.time, track.last.time), track.last.time);
        hold(machine, track.last, minus(track.last.time, track.first.time), check.time);
    } else if (track.count > 2) {
        hold(machine, track.last, minus(track.last.time, track.previous.time), check.time);
    }
    if (track.count > 0)
        track.previous = track.last;
    track.last = check;
    ++track.count;
    return changed;
}

void Holds::finish(history::MachineLog &machine, const Track &track) const
{
    if (track.count == 1) {
        hold(machine, track.first, 0, std::nullopt);
    } else if (track.count == 2) {
        hold(machine, track.first, 0, track.last.time);
        hold(machine, track.last, minus(track.last.time, track.first.time), std::nullopt);
    } else if (track.count > 2) {
        hold(machine, track.last, minus(track.last.time, track.previous.time), std::nullopt);
    }
}

// A check's span: until `next`, held at most twice `gap`.
void Holds::hold(history::MachineLog &machine, const Check &check, qint64 gap, std::optional<qint64> next) const
{
    if (!check.drawn)
        return;
    const qint64 limit = limitMs(gap);
    qint64 end = next ? qMin(*next, plus(check.time, limit)) : plus(check.time, limit);
    end = qMin(end, now);
    append(machine, qMax(check.time, from), qMin(end, to), historyState(check.state));
}

}

/*
 * Packs and reads the states row of a folded hour. pack writes the first and last check, then for
 * each machine an id step, then its spans. Each span is a step from the previous span's end, a
 * length, and a state byte whose top bit marks a change at that span's start. The remaining
 * changes follow as steps, and the whole is compressed. Reader walks that form one machine at a
 * time, and unpack collects every machine it yields.
 */
#include "store/hourstates.h"

#include "store/packedrow.h"
#include "store/varint.h"

#include <QtNumeric>
#include <algorithm>
#include <limits>

namespace hourstates {

namespace {

// The top bit of a span's state byte; reading masks it off before checking the state.
constexpr quint8 changeFlag = 0x80;

// Adds a step read from a row to a time or an id; false when a damaged row
// takes it out of range.
bool advance(qint64 &value, qint64 step)
{
    return !qAddOverflow(value, step, &value);
}

bool advance(qint64 &value, quint64 step)
{
    // A step above qint64's maximum is refused rather than wrapped to a negative.
    return step <= quint64(std::numeric_limits<qint64>::max()) && advance(value, qint64(step));
}

}

QByteArray pack(const Hour &hour, qint64 base)
{
    QByteArray out;
    varint::putSigned(out, hour.firstCheck - base);
    varint::putSigned(out, hour.lastCheck - base);
    qint64 previousId = 0;
    for (const Machine &machine : hour.machines) {
        varint::putSigned(out, machine.id - previousId);
        previousId = machine.id;
        // A change is most often where a span begins: a flag of that span
        // then; the others (to or from no result) are listed after.
        QList<qint64> others;
        // A span takes at most one flag, so a second change at the same start goes to others and
        // none is lost.
        QList<bool> flagged(machine.spans.size(), false);
        for (qint64 change : machine.changes) {
            const auto span = std::find_if(machine.spans.cbegin(), machine.spans.cend(),
                                           [change](const history::Span &s) { return s.from == change; });
            if (span == machine.spans.cend() || flagged.at(span - machine.spans.cbegin()))
                others.append(change);
            else
                flagged[span - machine.spans.cbegin()] = true;
        }
        varint::put(out, quint64(machine.spans.size()));
        // Each span starts as a step from the previous span's end, so contiguous spans each cost a
        // zero step.
        qint64 at = base;
        for (qsizetype i = 0; i < machine.spans.size(); ++i) {
            const history::Span &span = machine.spans.at(i);
            varint::putSigned(out, span.from - at);
            varint::put(out, quint64(span.to - span.from));
            out.append(char(quint8(span.state) | (flagged.at(i) ? changeFlag : 0)));
            at = span.to;
        }
        varint::put(out, quint64(others.size()));
        // Signed steps, so changes in any order still pack.
        at = base;
        for (qint64 change : others) {
            varint::putSigned(out, change - at);
            at = change;
        }
    }
    return qCompress(out);
}

bool unpack(const QByteArray &bytes, qint64 base, Hour &hour)
{
    // The hour is reset first, so a false return leaves it empty.
    hour = Hour();
    Reader reader;
    if (!reader.open(bytes, base))
        return false;
    hour.firstCheck = reader.firstCheck();
    hour.lastCheck = reader.lastCheck();
    Machine machine;
    // A malformed entry stops the reader, but unpack still returns true with the machines before
    // it.
    while (reader.next(machine))
        hour.machines.append(machine);
    return true;
}

bool Reader::open(const QByteArray &bytes, qint64 base)
{
    in_ = packedrow::uncompressed(bytes);
    at_ = 0;
    base_ = base;
    id_ = 0;
    qint64 first = 0, last = 0;
    firstCheck_ = base;
    lastCheck_ = base;
    if (!varint::takeSigned(in_, at_, first) || !varint::takeSigned(in_, at_, last)
        || !advance(firstCheck_, first) || !advance(lastCheck_, last)) {
        // Clearing the input makes every later next return false at once.
        in_.clear();
        firstCheck_ = lastCheck_ = 0;
        return false;
    }
    return true;
}

bool Reader::next(Machine &machine)
{
    machine.spans.clear();
    machine.changes.clear();
    qint64 delta = 0;
    if (at_ >= in_.size() || !varint::takeSigned(in_, at_, delta))
        return false;
    // A malformed entry ends the hour: nothing after it is read.
    auto malformed = [this] {
        at_ = in_.size();
        return false;
    };
    if (!advance(id_, delta))
        return malformed();
    machine.id = id_;
    quint64 count = 0;
    // Each span or change takes at least one byte, so a larger count can only come from a damaged
    // row; refusing it prevents a huge loop.
    if (!varint::take(in_, at_, count) || count > quint64(in_.size()))
        return malformed();
    qint64 time = base_;
    for (quint64 i = 0; i < count; ++i) {
        qint64 gap = 0;
        quint64 length = 0;
        if (!varint::takeSigned(in_, at_, gap) || !varint::take(in_, at_, length) || at_ >= in_.size())
            return malformed();
        const quint8 flags = quint8(in_.at(at_++));
        const auto state = history::State(flags & ~changeFlag);
        // Packed spans hold only Up or Down, so any other state byte is malformed.
        if (state != history::State::Up && state != history::State::Down)
            return malformed();
        if (!advance(time, gap))
            return malformed();
        qint64 end = time;
        if (!advance(end, length))
            return malformed();
        machine.spans.append({time, end, state});
        if (flags & changeFlag)
            machine.changes.append(time);
        time = end;
    }
    if (!varint::take(in_, at_, count) || count > quint64(in_.size()))
        return malformed();
    time = base_;
    for (quint64 i = 0; i < count; ++i) {
        qint64 gap = 0;
        if (!varint::takeSigned(in_, at_, gap) || !advance(time, gap))
            return malformed();
        machine.changes.append(time);
    }
    // Flagged and listed changes come out in two runs, so they are sorted back into one time
    // order.
    std::sort(machine.changes.begin(), machine.changes.end());
    return true;
}

}

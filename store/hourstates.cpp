#include "store/hourstates.h"

#include "store/packedrow.h"
#include "store/varint.h"

#include <QtNumeric>
#include <algorithm>
#include <limits>

namespace hourstates {

namespace {

constexpr quint8 changeFlag = 0x80;

// Adds a step read from a row to a time or an id; false when a damaged row
// takes it out of range.
bool advance(qint64 &value, qint64 step)
{
    return !qAddOverflow(value, step, &value);
}

bool advance(qint64 &value, quint64 step)
{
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
        qint64 at = base;
        for (qsizetype i = 0; i < machine.spans.size(); ++i) {
            const history::Span &span = machine.spans.at(i);
            varint::putSigned(out, span.from - at);
            varint::put(out, quint64(span.to - span.from));
            out.append(char(quint8(span.state) | (flagged.at(i) ? changeFlag : 0)));
            at = span.to;
        }
        varint::put(out, quint64(others.size()));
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
    hour = Hour();
    const QByteArray in = packedrow::uncompressed(bytes);
    qsizetype at = 0;
    qint64 first = 0, last = 0;
    if (!varint::takeSigned(in, at, first) || !varint::takeSigned(in, at, last))
        return false;
    hour.firstCheck = base;
    hour.lastCheck = base;
    if (!advance(hour.firstCheck, first) || !advance(hour.lastCheck, last)) {
        hour = Hour();
        return false;
    }
    qint64 id = 0, delta = 0;
    while (at < in.size() && varint::takeSigned(in, at, delta)) {
        Machine machine;
        if (!advance(id, delta))
            return true;
        machine.id = id;
        quint64 count = 0;
        if (!varint::take(in, at, count) || count > quint64(in.size()))
            return true;
        qint64 time = base;
        for (quint64 i = 0; i < count; ++i) {
            qint64 gap = 0;
            quint64 length = 0;
            if (!varint::takeSigned(in, at, gap) || !varint::take(in, at, length) || at >= in.size())
                return true;
            const quint8 flags = quint8(in.at(at++));
            const auto state = history::State(flags & ~changeFlag);
            if (state != history::State::Up && state != history::State::Down)
                return true;
            if (!advance(time, gap))
                return true;
            qint64 end = time;
            if (!advance(end, length))
                return true;
            machine.spans.append({time, end, state});
            if (flags & changeFlag)
                machine.changes.append(time);
            time = end;
        }
        if (!varint::take(in, at, count) || count > quint64(in.size()))
            return true;
        time = base;
        for (quint64 i = 0; i < count; ++i) {
            qint64 gap = 0;
            if (!varint::takeSigned(in, at, gap) || !advance(time, gap))
                return true;
            machine.changes.append(time);
        }
        std::sort(machine.changes.begin(), machine.changes.end());
        hour.machines.append(machine);
    }
    return true;
}

}

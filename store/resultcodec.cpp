/*
 * Encodes the store's compact fields as unsigned varints: roster id lists, one result per roster
 * machine of a check, and per-machine hourly round-trip figures, the last compressed. Readers stop
 * at the end or at the first truncated value and keep what came before. merged combines two
 * figures of one machine, as when an hour is folded again.
 */
#include "store/resultcodec.h"

#include "store/packedrow.h"
#include "store/varint.h"

#include <QtGlobal>
#include <QtNumeric>
#include <cmath>

namespace resultcodec {

using varint::put;
using varint::take;

QByteArray packIds(const QList<qint64> &ids)
{
    QByteArray out;
    out.reserve(ids.size() * 2);
    for (qint64 id : ids)
        put(out, quint64(id));
    return out;
}

QList<qint64> unpackIds(const QByteArray &bytes)
{
    QList<qint64> ids;
    qsizetype at = 0;
    quint64 value = 0;
    while (at < bytes.size() && take(bytes, at, value))
        ids.append(qint64(value));
    return ids;
}

QByteArray packResults(const QList<Result> &results)
{
    QByteArray out;
    out.reserve(results.size() * 2);
    for (const Result &r : results) {
        const quint64 rtt = r.state == monitor::State::Up ? r.rttMs : 0;
        // The three low bits hold the state and the asked-again flag, with the round trip above
        // them, and only Up carries one: Up with 25 ms, asked again, packs as 25·8 + 4 + the
        // state's value.
        put(out, rtt << 3 | quint64(r.askedAgain) << 2 | quint64(r.state));
    }
    return out;
}

QList<Result> unpackResults(const QByteArray &bytes)
{
    QList<Result> results;
    results.reserve(bytes.size() / 2);
    ResultReader reader(bytes);
    Result r;
    while (reader.next(r))
        results.append(r);
    return results;
}

bool ResultReader::next(Result &result)
{
    quint64 value = 0;
    if (at_ >= bytes_.size() || !take(bytes_, at_, value))
        return false;
    // Two bits can hold a value above Down; such a value is clamped to Down.
    result.state = monitor::State(qMin<quint64>(value & 3, quint64(monitor::State::Down)));
    result.askedAgain = value & 4;
    // A round trip beyond 32 bits keeps only its low 32.
    result.rttMs = quint32(value >> 3);
    return true;
}

bool ResultReader::skip(qsizetype n)
{
    quint64 value = 0;
    // Passes n results without decoding them; false when fewer than n remain.
    for (; n > 0; --n)
        if (at_ >= bytes_.size() || !take(bytes_, at_, value))
            return false;
    return true;
}

QByteArray packHours(const QList<HourFigures> &figures)
{
    QByteArray out;
    qint64 previous = 0;
    for (const HourFigures &f : figures) {
        put(out, quint64(f.machine - previous));
        previous = f.machine;
        put(out, f.checks);
        put(out, f.answered);
        if (f.answered) {
            put(out, f.minMs);
            put(out, f.maxMs - f.minMs);
            // The mean is stored in tenths, above ten times the minimum: min 20, max 35 and mean
            // 24.37 pack as 20, 15, 44 and read back as 24.4.
            put(out, quint64(std::llround(f.meanMs * 10)) - quint64(f.minMs) * 10);
        }
    }
    return qCompress(out);
}

QList<HourFigures> unpackHours(const QByteArray &bytes)
{
    const QByteArray in = packedrow::uncompressed(bytes);
    QList<HourFigures> figures;
    qsizetype at = 0;
    qint64 machine = 0;
    quint64 delta = 0, checks = 0, answered = 0;
    while (at < in.size() && take(in, at, delta) && take(in, at, checks) && take(in, at, answered)) {
        HourFigures f;
        // A damaged row's step may take the id out of range.
        if (qAddOverflow(machine, qint64(delta), &machine))
            break;
        f.machine = machine;
        f.checks = quint32(checks);
        f.answered = quint32(answered);
        if (answered) {
            quint64 min = 0, spread = 0, mean = 0;
            // An answered entry cut short is dropped, and reading ends.
            if (!take(in, at, min) || !take(in, at, spread) || !take(in, at, mean))
                break;
            f.minMs = quint32(min);
            f.maxMs = quint32(min + spread);
            f.meanMs = double(mean + min * 10) / 10;
        }
        figures.append(f);
    }
    return figures;
}

HourFigures merged(const HourFigures &a, const HourFigures &b)
{
    // When one side has no answers, its round-trip figures are taken whole from the other (from b
    // when neither has any); only the checks are summed.
    if (!a.answered || !b.answered) {
        HourFigures out = a.answered ? a : b;
        out.machine = a.machine;
        out.checks = a.checks + b.checks;
        return out;
    }
    HourFigures out;
    out.machine = a.machine;
    out.checks = a.checks + b.checks;
    out.answered = a.answered + b.answered;
    out.minMs = qMin(a.minMs, b.minMs);
    out.maxMs = qMax(a.maxMs, b.maxMs);
    // Means are weighted by their answer counts: 3 answers at 20 ms and 1 at 40 ms give 25 ms.
    out.meanMs = (a.meanMs * a.answered + b.meanMs * b.answered) / out.answered;
    return out;
}

}

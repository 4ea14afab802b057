// The readers of the store's packed rows on any bytes, as a damaged
// sentello.db gives them: the first byte picks the reader, the rest is the
// row. None reads past its bytes, none gives more entries than its bytes can
// hold, and what each gives packs and reads back the same. Check times
// from damaged rows go through the rule of holds too: every span it draws
// lies in its period, none past now.
#include "store/holds.h"
#include "store/hourstates.h"
#include "store/resultcodec.h"
#include "store/varint.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

enum Reader : std::uint8_t { Ids, Results, Hours, HourStates, Holds, Varints, ReaderCount };

// An hour's start as the store keeps them (2026-01-01 00:00 UTC, ms).
constexpr qint64 hourBase = 1'767'225'600'000;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void ids(const QByteArray &row)
{
    const QList<qint64> ids = resultcodec::unpackIds(row);
    require(ids.size() <= row.size());
    require(resultcodec::unpackIds(resultcodec::packIds(ids)) == ids);
}

bool sameResults(const QList<resultcodec::Result> &a, const QList<resultcodec::Result> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].state != b[i].state || a[i].askedAgain != b[i].askedAgain
            || (a[i].state == monitor::State::Up && a[i].rttMs != b[i].rttMs))
            return false;
    return true;
}

void results(const QByteArray &row)
{
    const QList<resultcodec::Result> results = resultcodec::unpackResults(row);
    require(results.size() <= row.size());
    for (const resultcodec::Result &r : results)
        require(r.state == monitor::State::Unknown || r.state == monitor::State::Up || r.state == monitor::State::Down);
    require(sameResults(resultcodec::unpackResults(resultcodec::packResults(results)), results));
    // Skipping goes over exactly the results the reader reads.
    resultcodec::ResultReader all(row);
    require(all.skip(results.size()));
    resultcodec::Result after;
    require(!all.next(after));
    resultcodec::ResultReader past(row);
    require(!past.skip(results.size() + 1));
}

void hours(const QByteArray &row)
{
    // Raw, as a damaged row is read, and compressed, so that the figures
    // themselves are reached.
    for (const QByteArray &packed : {row, qCompress(row)}) {
        const QList<resultcodec::HourFigures> figures = resultcodec::unpackHours(packed);
        for (const resultcodec::HourFigures &f : figures)
            (void)resultcodec::merged(f, f);
    }
}

void hourStates(const QByteArray &row)
{
    for (const bool compressed : {false, true}) {
        hourstates::Hour hour;
        if (!hourstates::unpack(compressed ? qCompress(row) : row, hourBase, hour))
            continue;
        qsizetype spans = 0;
        for (const hourstates::Machine &machine : hour.machines) {
            spans += machine.spans.size();
            for (const history::Span &span : machine.spans)
                require(span.state == history::State::Up || span.state == history::State::Down);
            require(std::is_sorted(machine.changes.cbegin(), machine.changes.cend()));
        }
        // Every span takes three bytes at least.
        require(!compressed || spans <= row.size() / 3);
    }
}

// Checks of one machine in time order, as the store reads them: a first
// time, then for each check a step forward and a state.
void holdsOf(const QByteArray &row)
{
    qsizetype at = 0;
    qint64 from = 0, to = 0, now = 0, time = 0;
    if (!varint::takeSigned(row, at, from) || !varint::takeSigned(row, at, to) || !varint::takeSigned(row, at, now)
        || !varint::takeSigned(row, at, time))
        return;
    const holds::Holds rule{from, to, now};
    history::MachineLog machine;
    holds::Track track;
    quint64 step = 0;
    while (varint::take(row, at, step) && at < row.size()) {
        const quint8 flags = quint8(row.at(at++));
        const quint64 room = quint64(std::numeric_limits<qint64>::max()) - quint64(time);
        time = step > room ? std::numeric_limits<qint64>::max() : qint64(quint64(time) + step);
        rule.add(machine, track, {time, monitor::State(flags % 3), !(flags & 4)});
    }
    rule.finish(machine, track);
    for (const history::Span &span : machine.spans) {
        require(span.from < span.to && span.from >= from && span.to <= to && span.to <= now);
        require(span.state != history::State::Unknown);
    }
}

void varints(const QByteArray &row)
{
    for (const bool isSigned : {false, true}) {
        qsizetype at = 0;
        while (at < row.size()) {
            const qsizetype before = at;
            quint64 value = 0;
            qint64 signedValue = 0;
            const bool read = isSigned ? varint::takeSigned(row, at, signedValue) : varint::take(row, at, value);
            require(at > before && at <= row.size());
            if (!read)
                break;
            QByteArray again;
            if (isSigned) {
                varint::putSigned(again, signedValue);
                qsizetype back = 0;
                qint64 same = 0;
                require(varint::takeSigned(again, back, same) && same == signedValue);
            } else {
                varint::put(again, value);
                qsizetype back = 0;
                quint64 same = 0;
                require(varint::take(again, back, same) && same == value);
            }
        }
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray row(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    switch (Reader(data[0] % ReaderCount)) {
    case Ids: ids(row); break;
    case Results: results(row); break;
    case Hours: hours(row); break;
    case HourStates: hourStates(row); break;
    case Holds: holdsOf(row); break;
    case Varints: varints(row); break;
    case ReaderCount: break;
    }
    return 0;
}

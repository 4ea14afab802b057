// The period a history shows, and each machine's row over it:
// availability, outages and the longest, from the spans the log gave.
#include "monitor/availability.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace history {

Period period(Range range, const Log &log, qint64 now)
{
    constexpr qint64 hour = 3600 * 1000;
    switch (range) {
    case Range::Day:
        // The fixed ranges end at now whatever the log holds; a month counts as 30 days.
        return {now - 24 * hour, now};
    case Range::Week:
        return {now - 7 * 24 * hour, now};
    case Range::Month:
        return {now - 30 * 24 * hour, now};
    case Range::All:
        break;
    }
    // A log with no dated line gives an empty period at now.
    if (!log.firstLine)
        return {now, now};
    // While the last run goes on, the period reaches now, but it never ends before the last line.
    const qint64 end = log.openAtEnd ? std::max(now, *log.lastLine) : *log.lastLine;
    return {*log.firstLine, end};
}

static qint64 overlap(const Span &s, Period p)
{
    // Example: a span 10–20 and a period 15–30 overlap by 5; a span and period that do not meet
    // give 0.
    return std::max<qint64>(0, std::min(s.to, p.to) - std::max(s.from, p.from));
}

static bool touches(const Span &s, Period p)
{
    // A zero-length span touches the period when it lies inside it, ends included.
    if (s.from == s.to)
        return p.from <= s.from && s.from <= p.to;
    return s.from < p.to && s.to > p.from;
}

static Row rowOf(const MachineLog &m, Period p)
{
    Row row{m.ip, m.desc, 0, 0, {}, 0, m.lastChange, {}, m.occurrence};
    // While every span is shown as it is (the period holds them all, as
    // "Tout le journal" does), the row shares the machine's list instead of
    // copying it; the first that differs starts a list of the row's own.
    bool sharing = true;
    qsizetype index = 0;
    const auto show = [&](const Span *span) {
        if (sharing && span && *span == m.spans[index])
            return;
        if (sharing) {
            sharing = false;
            row.spans.reserve(m.spans.size());
            row.spans.append(m.spans.first(index));
        }
        if (span)
            row.spans.append(*span);
    };
    std::optional<Outage> current;
    bool currentTouches = false;
    auto close = [&] {
        if (current && currentTouches) {
            row.outages.append(*current);
            row.longestMs = std::max(row.longestMs, current->periodDownMs);
        }
        current.reset();
        currentTouches = false;
    };
    qint64 covered = p.from;   // spans never count twice where they overlap
    for (const Span &raw : m.spans) {
        Span s = raw;
        // Down spans in a row, up to the next Up span, make one outage, which counts only if some
        // part of it touches the period.
        if (raw.state == State::Up)
            close();
        else {
            if (!current)
                current = Outage{raw.from, raw.to, 0, 0};
            current->to = std::max(current->to, raw.to);
            current->downMs += raw.to - raw.from;
            currentTouches = currentTouches || touches(raw, p);
        }
        // Starting the span no earlier than covered drops time that earlier spans already counted:
        // after 0–10, a span 5–15 adds only 10–15.
        s.from = std::max(s.from, covered);
        const qint64 inside = overlap(s, p);
        const Span clipped{std::max(s.from, p.from), std::min(s.to, p.to), s.state};
        // A span that misses the period, or is left empty by covered, is not shown, and this ends
        // the sharing.
        show(touches(raw, p) && s.to >= s.from && clipped.to >= clipped.from ? &clipped : nullptr);
        ++index;
        if (inside > 0) {
            (s.state == State::Up ? row.upMs : row.downMs) += inside;
            if (s.state == State::Down)
                current->periodDownMs += inside;
            covered = std::max(covered, std::min(s.to, p.to));
        }
    }
    close();
    if (sharing)
        row.spans = m.spans;
    return row;
}

QList<Row> rows(const Log &log, const QList<std::pair<QString, QString>> &table, Period period)
{
    QList<Row> result;
    // Maps each log machine's ip, desc and occurrence to its index.
    QHash<monitor::MachineKey, qsizetype> logged;
    for (qsizetype i = 0; i < log.machines.size(); ++i) {
        const MachineLog &m = log.machines[i];
        logged.insert({m.ip, m.desc, m.occurrence}, i);
    }
    QSet<qsizetype> shown;
    for (const monitor::MachineKey &key : monitor::machineKeys(table)) {
        const auto found = logged.constFind(key);
        if (found == logged.cend()) {
            // A table machine that the log never names gets a row with no known time.
            result.append(Row{key.ip, key.desc, 0, 0, {}, 0, {}, {}, key.occurrence});
            continue;
        }
        shown.insert(*found);
        result.append(rowOf(log.machines[*found], period));
    }
    // The log's remaining machines follow, in log order.
    for (qsizetype i = 0; i < log.machines.size(); ++i)
        if (!shown.contains(i))
            result.append(rowOf(log.machines[i], period));
    return result;
}

std::optional<qint64> availabilityPerMille(const Row &row)
{
    const qint64 known = row.upMs + row.downMs;
    if (known <= 0)
        return std::nullopt;
    // Integer division rounds down: 999,999 ms up out of 1,000,000 known gives 999, not 1000.
    return row.upMs * 1000 / known;
}

}

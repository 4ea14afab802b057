#pragma once
// A machine's history as spans of known state, and the rules that turn
// them into a period's availability, outages and the longest of them. Both
// ips.log and the store are read into these spans, so one set of rules
// counts for both.
#include "monitor/machinekey.h"
#include "monitor/state.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace history {

using State = monitor::State;

// Times are milliseconds since the epoch.
struct Span {
    qint64 from = 0;
    qint64 to = 0;
    State state = State::Unknown;
    bool operator==(const Span &) const = default;
};

struct MachineLog {
    QString ip;
    QString desc;
    QList<Span> spans;                  // Up and Down only, in time order
    std::optional<qint64> lastChange;   // the time of its last change line
    // Which copy of a line standing several times in the list (see
    // monitor/machinekey.h). The log cannot tell copies apart: its
    // machines are all first copies.
    int occurrence = 1;
};

struct Log {
    QList<MachineLog> machines;   // in the order the log first names them
    std::optional<qint64> firstLine;   // times of the first and last dated lines
    std::optional<qint64> lastLine;
    bool openAtEnd = false;   // the last run has no end yet: it lasts until now
    qsizetype unreadable = 0;   // non-empty lines that could not be read
};

// ---- one period ----

enum class Range { Day, Week, Month, All };
struct Period {
    qint64 from = 0;
    qint64 to = 0;
};
// The last 24 hours, 7 or 30 days up to now; "All" runs from the log's first
// line to its last (to now while its last run goes on).
Period period(Range range, const Log &log, qint64 now);

struct Outage {
    qint64 from = 0;         // the whole outage, which may reach past the period
    qint64 to = 0;
    qint64 downMs = 0;       // its known down time, whole
    qint64 periodDownMs = 0; // the part of it inside the period
};

struct Row {
    QString ip;
    QString desc;
    qint64 upMs = 0;     // known time inside the period
    qint64 downMs = 0;
    QList<Outage> outages;   // those that overlap the period
    qint64 longestMs = 0;    // the longest outage's time inside the period
    std::optional<qint64> lastChange;
    QList<Span> spans;   // clipped to the period
    int occurrence = 1;
};

// One row per machine: those of the host table first, in its order (even
// when the log never names them; a line standing several times in the list
// gives a row for each copy), then every other machine of the log.
QList<Row> rows(const Log &log, const QList<std::pair<QString, QString>> &table, Period period);

// Per mille of the known time the machine answered, rounded down so that
// 100 % means no outage at all; nothing when no time is known.
std::optional<qint64> availabilityPerMille(const Row &row);

}

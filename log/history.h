#pragma once
// The history of every machine, drawn from ips.log: when it answered, when it
// was down, and when nothing is known of it.
//
// The log records changes, not results, so within one run of the program
// (from a checking-started line to the next stop line, the next start line or
// the log's end) a machine's state before its first change line is that
// line's old state, back to the run's start of checks, and after its last
// change line its new state, up to the run's end. A machine with no change
// line in a run is unknown for that run, unless the running program tells
// what it saw itself (LiveMachine). Time outside runs is unknown, and unknown
// time counts neither as up nor as down.
#include "core/runerror.h"
#include "log/stampreader.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

namespace history {

enum class State : quint8 { Unknown, Up, Down };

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
};

// What the running program saw of one machine since its own first check:
// the time of every result that differed from the one before ("ok",
// "erreur", or empty when it could not probe).
struct LiveMachine {
    QString ip;
    QString desc;
    QList<std::pair<qint64, QString>> states;
};
using Live = QList<LiveMachine>;

struct Log {
    QList<MachineLog> machines;   // in the order the log first names them
    std::optional<qint64> firstLine;   // times of the first and last dated lines
    std::optional<qint64> lastLine;
    bool openAtEnd = false;   // the last run has no end yet: it lasts until now
    qsizetype unreadable = 0;   // non-empty lines that could not be read
};

// Reads the log's text (Windows-1252; lines end at CR LF, LF or CR). `live`,
// when given, describes the run the log ends with, which then lasts until now.
Log read(QByteArrayView text, qint64 now, const Live &live = {}, StampReader stamps = StampReader());

// The same, given the text in pieces of any size (a big file read a piece
// at a time).
class Reader {
public:
    explicit Reader(qint64 now, const Live &live = {}, StampReader stamps = StampReader());
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    void feed(QByteArrayView piece);
    // The text ends here.
    Log finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct FileResult {
    Log log;
    MaybeError error;   // the file could not be read; a missing file is an empty log
};
// Once `cancelled` is set, the read stops at the next piece and the result
// means nothing.
FileResult readFile(const QString &path, qint64 now, const Live &live = {},
                    const std::atomic<bool> *cancelled = nullptr);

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
};

// One row per machine: those of the host table first, in its order (even
// when the log never names them), then every other machine of the log.
QList<Row> rows(const Log &log, const QList<std::pair<QString, QString>> &table, Period period);

// Per mille of the known time the machine answered, rounded down so that
// 100 % means no outage at all; nothing when no time is known.
std::optional<qint64> availabilityPerMille(const Row &row);

// ---- texts ----

// "99,5 %" in the user's number format, or "—".
QString availabilityText(const Row &row);
// "45 s", "3 min 05 s", "2 h 05 min", "3 j 04 h".
QString durationText(qint64 ms);
// The date and time in the formats the log is written in, or "".
QString dateTimeText(std::optional<qint64> when);
// "n lignes illisibles", or "" when every line was read.
QString unreadableText(qsizetype count);

inline const QStringList columnTitles = {
    QStringLiteral("IP"), QStringLiteral("Description"), QStringLiteral("Disponibilité"),
    QStringLiteral("Pannes"), QStringLiteral("Durée totale"), QStringLiteral("Plus longue"),
    QStringLiteral("Dernier changement")};
// The text of a row's column, as the table shows it.
QString cellText(const Row &row, int column);

// The table for a spreadsheet: UTF-8 with a byte-order mark, ";" between
// fields, CR LF after every line, fields holding ';', ',', '"' or a line
// break quoted as RFC 4180 says. A "'" goes before every "=", "+", "-" or
// "@" that a spreadsheet could read at a cell's start (the field's start,
// or after a ';', ',', tab or line break in it, blanks skipped), and at the
// start of a field starting with a tab or CR: the text stays text, also for
// a reader splitting at ',' or ignoring the quotes; such a field is quoted.
QByteArray csv(const QList<Row> &rows);
// Any table in that form: the first line its titles.
QByteArray csvLines(const QList<QStringList> &lines);

}

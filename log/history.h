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
#include "monitor/availability.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

namespace history {

// What the running program saw of one machine since its own first check:
// the time of every result that differed from the one before.
struct LiveMachine {
    QString ip;
    QString desc;
    QList<std::pair<qint64, monitor::State>> states;
};
using Live = QList<LiveMachine>;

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

// The table for a spreadsheet, as csvtext::lines writes one.
QByteArray csv(const QList<Row> &rows);

}

#pragma once
// The results of the last check in the Prometheus text exposition format, as
// node_exporter's textfile collector reads it, and the file that holds them.
#include "check/checkreport.h"
#include "core/reportonce.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

namespace metrics {

// A label value between double quotes: backslash, double quote and line feed
// escaped, UTF-8.
QByteArray labelValue(const QString &value);

// Whole milliseconds as seconds in plain decimal: 16 -> "0.016".
QByteArray seconds(qint64 ms);
// Whole microseconds as seconds in plain decimal: 412 -> "0.000412".
QByteArray secondsOfUs(qint64 us);

// Each machine's label set, {ip="…",description="…"} with an occurrence
// label on the second and later copies of a line, in report order.
QList<QByteArray> machineLabels(const QList<CheckReport::Machine> &machines);

// Counted since the program started.
struct Totals {
    quint64 changes = 0;         // change lines written
    quint64 confirmations = 0;   // second requests sent to machines that were "ok"
    quint64 confirmed = 0;       // those answered: alarms that were not raised
    // Failed lookups of host names, by series: the machine's labels and the
    // reason, as written.
    QMap<QByteArray, quint64> resolveFailures = {};
};

// Adds what one check counted to the totals.
void count(Totals &totals, const CheckReport &report);

// The reason label of a failed lookup: "no_such_name" or "no_answer".
QByteArray failureReason(monitor::LookupFailure failure);

// The whole exposition after a check: the machines of the report, the check's
// duration, when it ended (milliseconds since the epoch) and the totals.
QByteArray exposition(const CheckReport &report, qint64 finishedEpochMs, const Totals &totals);

// Replaces the file at once: readers see the old text or the new, never part
// of one. A link at the name is replaced, not written through. An error is
// the text to show.
std::optional<QString> replaceFile(const QString &path, const QByteArray &text);

// The line that says the metrics file at `path` could not be written.
QString cannotWrite(const QString &path, const QString &error);

// The metrics file kept up to date after every complete check: the one
// writer of the window's file and of the agent's.
class MetricsFile {
public:
    // now: the wall clock, in milliseconds since the epoch.
    MetricsFile(QString path, std::function<qint64()> now);

    // Rewrites the file for this check. Returns a message when the write
    // failed and the previous write did not: a file that stays unwritable is
    // reported once, not after every check.
    // `extra`: more families, appended as they are.
    std::optional<QString> update(const CheckReport &report, const QByteArray &extra = {});
    // Counts the check and gives the text update() would write, writing
    // nothing (the agent serves it too, and adds families of its own).
    QByteArray take(const CheckReport &report, const QByteArray &extra = {});
    // Replaces the file with `text`, with the same rule for its errors.
    std::optional<QString> write(const QByteArray &text);

    const QString &path() const { return path_; }
    quint64 changesTotal() const { return totals_.changes; }
    const Totals &totals() const { return totals_; }

private:
    QString path_;
    std::function<qint64()> now_;
    Totals totals_;
    ReportOnce writeErrors_;
};

}

/*
 * Turns a CheckReport into Prometheus text exposition and replaces the metrics file with it.
 * MetricsFile::update() first adds the report to running totals, then builds the exposition with
 * the wall clock's time, then writes it, passing errors through ReportOnce. Machine labels are
 * built per call and indexed by machine position, so sample lines line up with report.machines.
 */
#include "check/metrics.h"

#include "core/filereplace.h"
#include "icmp/probe.h"
#include "monitor/machinekey.h"

#include <QHash>

namespace metrics {

QByteArray labelValue(const QString &value)
{
    QByteArray out = "\"";
    // Walks the UTF-8 bytes; bytes of multibyte characters never equal the three escaped ASCII
    // characters, so they pass unchanged.
    for (const char c : value.toUtf8()) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out + '"';
}

// A count of 1/10^places seconds in plain decimal, whatever the locale:
// Prometheus reads a dot.
static QByteArray scaled(qint64 count, int places, quint64 unit)
{
    const bool negative = count < 0;
    // Negating count + 1 before adding 1 avoids overflow on the smallest qint64; for example -1500
    // gives a magnitude of 1500.
    const quint64 magnitude = negative ? quint64(-(count + 1)) + 1 : quint64(count);
    QByteArray text = QByteArray::number(magnitude / unit);
    // Traced: magnitude 16 with unit 1000 gives "0", fraction "016", so "0.016"; 1500 gives "1.5"
    // once trailing zeros are chopped; 2000 gives "2" with no dot.
    if (const quint64 fraction = magnitude % unit) {
        QByteArray digits = QByteArray::number(fraction).rightJustified(places, '0');
        while (digits.endsWith('0'))
            digits.chop(1);
        text += '.' + digits;
    }
    return negative ? '-' + text : text;
}

QByteArray seconds(qint64 ms)
{
    return scaled(ms, 3, 1000);
}

QByteArray secondsOfUs(qint64 us)
{
    return scaled(us, 6, 1'000'000);
}

static void family(QByteArray &out, const char *name, const char *type, const char *help)
{
    out += QByteArray("# HELP ") + name + ' ' + help + '\n';
    out += QByteArray("# TYPE ") + name + ' ' + type + '\n';
}

// {ip="…",description="…"}. The same address and description may stand on
// several lines of the host list; the second and later copies get an
// occurrence label so that every series stays distinct.
QList<QByteArray> machineLabels(const QList<CheckReport::Machine> &machines)
{
    QList<std::pair<QString, QString>> entries;
    entries.reserve(machines.size());
    for (const CheckReport::Machine &machine : machines)
        entries.append({machine.ip, machine.desc});
    QList<QByteArray> labels;
    labels.reserve(machines.size());
    // count() and exposition() read these labels by machine index, so this loop must give one
    // label per machine, in order.
    for (const monitor::MachineKey &key : monitor::machineKeys(entries)) {
        QByteArray text = "{ip=" + labelValue(key.ip) + ",description=" + labelValue(key.desc);
        // The first copy carries no occurrence label, so a list without duplicates gets only ip
        // and description.
        if (key.occurrence > 1)
            text += ",occurrence=\"" + QByteArray::number(key.occurrence) + '"';
        labels.append(text + '}');
    }
    return labels;
}

QByteArray failureReason(monitor::LookupFailure failure)
{
    switch (failure) {
    case monitor::LookupFailure::NoSuchName: return "no_such_name";
    case monitor::LookupFailure::NoAnswer: return "no_answer";
    case monitor::LookupFailure::None: break;
    }
    // None gives an empty reason, which count() takes as no failure.
    return {};
}

// A machine's labels with one more: {ip="…",description="…",name="value"}.
static QByteArray withLabel(const QByteArray &labels, const char *name, const QByteArray &value)
{
    // chopped(1) drops the closing brace: {ip="a",description="b"} with reason becomes
    // {ip="a",description="b",reason="no_answer"}.
    return labels.chopped(1) + ',' + name + '=' + value + '}';
}

void count(Totals &totals, const CheckReport &report)
{
    totals.changes += quint64(report.changes.size());
    totals.confirmations += quint64(report.confirmations);
    totals.confirmed += quint64(report.confirmed);
    const QList<QByteArray> labels = machineLabels(report.machines);
    for (qsizetype i = 0; i < report.machines.size(); ++i) {
        // The key is the machine's labels plus its reason, so each machine and reason pair
        // accumulates over checks; QMap keeps the keys sorted, so lines come out in a steady
        // order.
        const QByteArray reason = failureReason(report.machines.at(i).result.lookupFailure);
        if (!reason.isEmpty())
            ++totals.resolveFailures[withLabel(labels.at(i), "reason", '"' + reason + '"')];
    }
}

QByteArray exposition(const CheckReport &report, qint64 finishedEpochMs, const Totals &totals)
{
    const QList<QByteArray> labels = machineLabels(report.machines);
    QByteArray out;

    family(out, "sentello_up", "gauge",
           "Whether the machine answered ICMP echo at the last check (1) or not (0).");
    for (qsizetype i = 0; i < report.machines.size(); ++i)
        out += "sentello_up" + labels.at(i) + ' '
            + (report.machines.at(i).result.up() ? "1" : "0") + '\n';

    family(out, "sentello_rtt_seconds", "gauge",
           "Time the machine took to answer at the last check, for machines that answered.");
    for (qsizetype i = 0; i < report.machines.size(); ++i) {
        const CheckReport::Machine &machine = report.machines.at(i);
        // Machines that did not answer get no RTT sample rather than a zero.
        if (machine.result.up())
            out += "sentello_rtt_seconds" + labels.at(i) + ' ' + secondsOfUs(machine.result.roundTripUs) + '\n';
    }

    // Host names only: a list of addresses gets neither family.
    QByteArray resolved;
    // Collected first, so the HELP and TYPE lines appear only when at least one sample follows.
    for (qsizetype i = 0; i < report.machines.size(); ++i) {
        const CheckReport::Machine &machine = report.machines.at(i);
        if (!machine.result.probedAddress.isEmpty())
            resolved += "sentello_resolved_info"
                + withLabel(labels.at(i), "address", labelValue(machine.result.probedAddress)) + " 1\n";
    }
    if (!resolved.isEmpty()) {
        family(out, "sentello_resolved_info", "gauge",
               "The address a machine listed by host name was probed at by the last check.");
        out += resolved;
    }
    // The failure counter family stays out of the file until a first lookup fails.
    if (!totals.resolveFailures.isEmpty()) {
        family(out, "sentello_resolve_failures_total", "counter",
               "Lookups of a machine's host name that failed, since the program started: the name "
               "does not exist (no_such_name) or no name server answered (no_answer).");
        for (auto it = totals.resolveFailures.cbegin(); it != totals.resolveFailures.cend(); ++it)
            out += "sentello_resolve_failures_total" + it.key() + ' ' + QByteArray::number(it.value())
                + '\n';
    }

    family(out, "sentello_machines", "gauge", "Machines probed by the last check.");
    out += "sentello_machines " + QByteArray::number(report.machines.size()) + '\n';

    family(out, "sentello_check_duration_seconds", "gauge", "How long the last check took.");
    out += "sentello_check_duration_seconds " + seconds(report.durationMs) + '\n';

    family(out, "sentello_last_check_timestamp_seconds", "gauge",
           "When the last check ended, in seconds since the Unix epoch.");
    out += "sentello_last_check_timestamp_seconds " + seconds(finishedEpochMs) + '\n';

    family(out, "sentello_changes_total", "counter",
           "Changes of state written to the event log since the program started.");
    out += "sentello_changes_total " + QByteArray::number(totals.changes) + '\n';

    family(out, "sentello_confirmations_total", "counter",
           "Second echo requests sent, at once, to machines that answered before and were silent, "
           "since the program started.");
    out += "sentello_confirmations_total " + QByteArray::number(totals.confirmations) + '\n';

    family(out, "sentello_confirmed_total", "counter",
           "Second echo requests that were answered: alarms not raised for one lost echo, since "
           "the program started.");
    out += "sentello_confirmed_total " + QByteArray::number(totals.confirmed) + '\n';
    return out;
}

std::optional<QString> replaceFile(const QString &path, const QByteArray &text)
{
    // Written beside the name and renamed onto the name itself: a link there
    // is replaced, never followed, since the name may be in a folder others
    // write (/tmp). No writing in place, which a reader could catch half-done.
    if (const int error = filereplace::replace(path, text))
        return qt_error_string(error);
    return std::nullopt;
}

QString cannotWrite(const QString &path, const QString &error)
{
    return QStringLiteral("impossible d'écrire %1 (%2)").arg(path, error);
}

MetricsFile::MetricsFile(QString path, std::function<qint64()> now)
    : path_(std::move(path)), now_(std::move(now))
{
}

std::optional<QString> MetricsFile::update(const CheckReport &report, const QByteArray &extra)
{
    // take() counts before the write, so the totals grow even when the file cannot be written.
    return write(take(report, extra));
}

QByteArray MetricsFile::take(const CheckReport &report, const QByteArray &extra)
{
    count(totals_, report);
    return exposition(report, now_(), totals_) + extra;
}

std::optional<QString> MetricsFile::write(const QByteArray &text)
{
    // filter() passes on a message only when the previous write did not fail too, which keeps a
    // lasting failure from being reported after every check.
    return writeErrors_.filter(replaceFile(path_, text));
}

}

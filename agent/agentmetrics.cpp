/*
 * Counts, across completed checks, how many checks in a row each machine has not answered.
 * Machines are keyed by their key rather than by position. The counts are rendered with the check
 * interval as text families. families updates the counts from a report and then renders them;
 * beforeFirstCheck renders the interval alone.
 */
#include "agent/agentmetrics.h"

#include "check/metrics.h"

// The value is widened to qint64 before the multiply, so 3 minutes gives 180.
AgentMetrics::AgentMetrics(int intervalMinutes) : intervalSeconds_(qint64(intervalMinutes) * 60) {}

QByteArray AgentMetrics::agentFamilies(const CheckReport *report) const
{
    QByteArray out;
    if (report) {
        out += "# HELP sentello_silent_checks Completed checks in a row at which the machine did "
               "not answer (0 when it answered at the last one).\n"
               "# TYPE sentello_silent_checks gauge\n";
        const QList<QByteArray> labels = metrics::machineLabels(report->machines);
        for (qsizetype i = 0; i < labels.size(); ++i)
            out += "sentello_silent_checks" + labels.at(i) + ' '
                + QByteArray::number(silentInOrder_.value(i)) + '\n';
    }
    out += "# HELP sentello_check_interval_seconds Time between two scheduled checks.\n"
           "# TYPE sentello_check_interval_seconds gauge\n"
           "sentello_check_interval_seconds "
        + QByteArray::number(intervalSeconds_) + '\n';
    return out;
}

QByteArray AgentMetrics::families(const CheckReport &report)
{
    QList<std::pair<QString, QString>> entries;
    for (const CheckReport::Machine &machine : report.machines)
        entries.append({machine.ip, machine.desc});
    const QList<monitor::MachineKey> keys = monitor::machineKeys(entries);
    QHash<monitor::MachineKey, int> silent;
    silentInOrder_.clear();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // An answering machine resets to 0. A silent one adds one to its previous count, which is
        // 0 for an unseen key, so two silent checks in a row give 2.
        const int count = report.machines.at(i).result.up() ? 0 : silent_.value(keys.at(i)) + 1;
        silent.insert(keys.at(i), count);
        silentInOrder_.append(count);
    }
    silent_ = std::move(silent);   // machines gone from the list are forgotten
    return agentFamilies(&report);
}

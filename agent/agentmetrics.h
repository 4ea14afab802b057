#pragma once
// What the agent exposes to Prometheus, served over HTTP and written to the
// metrics file alike: the families of the window's metrics file, plus two
// that alert rules need from a service: how many checks in a row each
// machine has been silent, and the interval between checks.
#include "check/checkreport.h"
#include "check/metrics.h"
#include "monitor/machinekey.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

class AgentMetrics {
public:
    // now: the wall clock, in milliseconds since the epoch. file: empty for
    // none.
    AgentMetrics(int intervalMinutes, QString file, std::function<qint64()> now);

    // Takes the results of a complete check. Returns a message when the file
    // could not be written and the previous write could: a file that stays
    // unwritable is reported once.
    // `extra`: more families (the store's), appended as they are.
    std::optional<QString> update(const CheckReport &report, const QByteArray &extra = {});

    // The exposition; before the first check, the interval alone.
    const QByteArray &text() const { return text_; }

private:
    QByteArray agentFamilies(const CheckReport *report) const;

    qint64 intervalSeconds_;
    metrics::MetricsFile file_;   // and the totals since the agent started
    QHash<monitor::MachineKey, int> silent_;   // silent checks in a row
    QList<int> silentInOrder_;     // of the last report's machines
    QByteArray text_;
};

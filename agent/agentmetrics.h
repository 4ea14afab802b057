#pragma once
// The agent's own families of the metrics, which alert rules need from a
// service: how many checks in a row each machine has been silent, and the
// interval between checks. The session puts them in its metrics text, served
// over HTTP and written to the metrics file alike.
#include "check/checkreport.h"
#include "monitor/machinekey.h"

#include <QByteArray>
#include <QHash>
#include <QList>

class AgentMetrics {
public:
    explicit AgentMetrics(int intervalMinutes);

    // Counts a completed check and gives the families as of it.
    QByteArray families(const CheckReport &report);
    // What is served before the first check: the interval alone.
    QByteArray beforeFirstCheck() const { return agentFamilies(nullptr); }

private:
    QByteArray agentFamilies(const CheckReport *report) const;

    qint64 intervalSeconds_;
    QHash<monitor::MachineKey, int> silent_;   // silent checks in a row
    QList<int> silentInOrder_;     // of the last report's machines
};

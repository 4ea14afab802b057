#pragma once
// What the running program saw of each machine since its own first check,
// kept as the changes of its result, for the "Historique" window: the log
// writes no line for a machine that never changes.
#include "log/history.h"

#include <QHash>

namespace history {

class LiveRecorder {
public:
    // One result of one machine.
    void record(qint64 when, const QString &ip, const QString &desc, monitor::State result);
    Live snapshot() const { return machines_; }

private:
    Live machines_;
    QHash<std::pair<QString, QString>, qsizetype> index_;
};

}

/*
 * Folds each check of a machine into its list of result changes, one list per ip and description
 * pair.
 */
#include "log/liverecorder.h"

namespace history {

void LiveRecorder::record(qint64 when, const QString &ip, const QString &desc, monitor::State result)
{
    const std::pair<QString, QString> key{ip, desc};
    auto found = index_.constFind(key);
    if (found == index_.cend()) {
        // The new machine's index is the list's size just before the append below.
        found = index_.insert(key, machines_.size());
        machines_.append(LiveMachine{ip, desc, {}});
    }
    auto &states = machines_[*found].states;
    if (states.isEmpty() || states.last().second != result)
        states.append({when, result});
}

}

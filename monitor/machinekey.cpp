/*
 * Builds one key per host-list entry, numbering each repeated (address, description) pair by its
 * copy, in list order.
 */
#include "monitor/machinekey.h"

#include <QHash>

namespace monitor {

QList<MachineKey> machineKeys(const QList<std::pair<QString, QString>> &entries)
{
    // Copies seen so far per pair; the pre-increment gives entries A, B, A the occurrences 1, 1,
    // 2.
    QHash<std::pair<QString, QString>, int> seen;
    QList<MachineKey> keys;
    keys.reserve(entries.size());
    for (const auto &entry : entries)
        keys.append(MachineKey{entry.first, entry.second, ++seen[entry]});
    return keys;
}

}

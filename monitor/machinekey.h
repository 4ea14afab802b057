#pragma once
// Which machine a result belongs to: a line of the host list, told by its
// address and description and, for a line standing several times in the
// list, by which of its copies it is (1 for the first). The table, the
// metrics, the store and the history all tell machines apart this way, so
// that each copy keeps a track of its own.
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <utility>

namespace monitor {

struct MachineKey {
    QString ip;
    QString desc;
    int occurrence = 1;
    bool operator==(const MachineKey &) const = default;
};

inline size_t qHash(const MachineKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.ip, key.desc, key.occurrence);
}

// One key per entry, in order; entries are (ip, desc) pairs.
QList<MachineKey> machineKeys(const QList<std::pair<QString, QString>> &entries);

}

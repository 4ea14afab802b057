#include "agent/machinekeys.h"

#include <QHash>

namespace machinekeys {

QStringList keys(const QList<std::pair<QString, QString>> &entries)
{
    QHash<QString, int> seen;
    QStringList result;
    result.reserve(entries.size());
    for (const auto &[ip, desc] : entries) {
        // A line feed never stands in a field of the list: it cannot make
        // two different entries look alike.
        const QString base = ip + u'\n' + desc;
        const int occurrence = ++seen[base];
        result << base + u'\n' + QString::number(occurrence);
    }
    return result;
}

}

#pragma once
// Tells one line of the host list from another across two loads of the
// list: the address, the description and, for a line standing several times
// in the list, which of its copies it is (as the metrics' occurrence label).
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace machinekeys {

// One key per entry, in order; entries are (ip, desc) pairs.
QStringList keys(const QList<std::pair<QString, QString>> &entries);

}

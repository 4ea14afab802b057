// How each host name was reached, kept as its changes: a row when a
// machine's lookup outcome or address differs from its last one.
#include "store/resultstore.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

MaybeStoreError ResultStore::writeLookups(qint64 timeMs, const QList<Entry> &entries, const QList<qint64> &ids)
{
    if (!lookupsRead_) {
        // Each machine's last row: what the next check is compared with.
        QSqlQuery last(database());
        last.setForwardOnly(true);
        if (!last.exec(QStringLiteral("SELECT machine, failure, address FROM lookups AS l WHERE time = "
                                      "(SELECT max(time) FROM lookups WHERE machine = l.machine)")))
            return errorOf(last.lastError());
        while (last.next())
            lookups_.insert(last.value(0).toLongLong(), {last.value(1).toInt(), last.value(2).toString()});
        if (last.lastError().isValid())
            return errorOf(last.lastError());
        lookupsRead_ = true;
    }
    QSqlQuery insert(database());
    bool prepared = false;
    for (qsizetype i = 0; i < entries.size() && i < ids.size(); ++i) {
        const Entry &entry = entries.at(i);
        const std::pair<int, QString> now{int(entry.lookupFailure), entry.probedAddress};
        const auto known = lookups_.constFind(ids.at(i));
        // An address typed as such is never looked up: no rows.
        if (known == lookups_.constEnd() ? now == std::pair<int, QString>{0, QString()} : *known == now)
            continue;
        if (!prepared) {
            if (!insert.prepare(QStringLiteral(
                    "INSERT OR REPLACE INTO lookups(machine, time, failure, address) VALUES(?, ?, ?, ?)")))
                return errorOf(insert.lastError());
            prepared = true;
        }
        insert.addBindValue(ids.at(i));
        insert.addBindValue(timeMs);
        insert.addBindValue(now.first);
        // Not NULL: a null text binds as NULL.
        insert.addBindValue(now.second.isNull() ? QStringLiteral("") : now.second);
        if (!insert.exec())
            return errorOf(insert.lastError());
        lookups_.insert(ids.at(i), now);
    }
    return std::nullopt;
}

// Rows older than the hours kept go, but for each machine's last one before
// them, which says how its name was reached when the hours kept begin.
MaybeStoreError ResultStore::dropOldLookups(qint64 beforeMs)
{
    QSqlQuery drop(database());
    if (!drop.prepare(QStringLiteral("DELETE FROM lookups WHERE time < ? AND EXISTS (SELECT 1 FROM lookups AS n "
                                     "WHERE n.machine = lookups.machine AND n.time > lookups.time AND n.time <= ?)")))
        return errorOf(drop.lastError());
    drop.addBindValue(beforeMs);
    drop.addBindValue(beforeMs);
    if (!drop.exec())
        return errorOf(drop.lastError());
    return std::nullopt;
}

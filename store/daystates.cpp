#include "store/daystates.h"

#include "store/holds.h"
#include "store/hourstates.h"
#include "store/resultstore.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace daystates {

namespace {

// The day's hours' states joined, as the reader joins them; false when an
// hour keeps figures alone (or states that cannot be read).
bool joined(QSqlQuery &hours, hourstates::Hour &day, bool &any)
{
    // Machines in the order the hours meet them, as a reader of the hours
    // would list them (ids are packed as differences, in any order).
    struct Joined {
        qint64 id = 0;
        history::MachineLog log;
        QList<qint64> changes;
    };
    QList<Joined> machines;
    QHash<qint64, qsizetype> index;
    hourstates::Reader reader;
    hourstates::Machine machine;
    bool exact = true;
    while (hours.next()) {
        const qint64 start = hours.value(0).toLongLong() * ResultStore::hourMs;
        if (hours.value(1).isNull() || !reader.open(hours.value(1).toByteArray(), start)) {
            exact = false;
            continue;
        }
        day.firstCheck = any ? qMin(day.firstCheck, reader.firstCheck()) : reader.firstCheck();
        day.lastCheck = any ? qMax(day.lastCheck, reader.lastCheck()) : reader.lastCheck();
        any = true;
        while (reader.next(machine)) {
            auto at = index.constFind(machine.id);
            if (at == index.constEnd()) {
                at = index.insert(machine.id, machines.size());
                machines.append({machine.id, {}, {}});
            }
            Joined &into = machines[*at];
            for (const history::Span &span : std::as_const(machine.spans))
                holds::append(into.log, span.from, span.to, span.state);
            into.changes += machine.changes;
        }
    }
    for (const Joined &machine : std::as_const(machines))
        day.machines.append({machine.id, machine.log.spans, machine.changes});
    return exact;
}

}

MaybeStoreError rebuild(const QSqlDatabase &db, const QString &path, qint64 day)
{
    const qint64 dayStart = day * hoursInDay * ResultStore::hourMs;
    QSqlQuery hours(db);
    hours.setForwardOnly(true);
    if (!hours.prepare(QStringLiteral("SELECT hour, states FROM hours WHERE hour >= ? AND hour < ? ORDER BY hour")))
        return storeErrorOf(path, hours.lastError());
    hours.addBindValue(day * hoursInDay);
    hours.addBindValue((day + 1) * hoursInDay);
    if (!hours.exec())
        return storeErrorOf(path, hours.lastError());
    hourstates::Hour joinedDay;
    bool any = false;
    const bool exact = joined(hours, joinedDay, any);
    if (hours.lastError().isValid())
        return storeErrorOf(path, hours.lastError());
    hours.finish();
    QSqlQuery write(db);
    if (!exact || !any) {
        if (!write.prepare(QStringLiteral("DELETE FROM days WHERE day = ?")))
            return storeErrorOf(path, write.lastError());
        write.addBindValue(day);
    } else {
        if (!write.prepare(QStringLiteral("INSERT OR REPLACE INTO days(day, states) VALUES(?, ?)")))
            return storeErrorOf(path, write.lastError());
        write.addBindValue(day);
        write.addBindValue(hourstates::pack(joinedDay, dayStart));
    }
    if (!write.exec())
        return storeErrorOf(path, write.lastError());
    return std::nullopt;
}

MaybeStoreError rebuildAll(const QSqlDatabase &db, const QString &path)
{
    QList<qint64> days;
    {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("SELECT DISTINCT hour / %1 FROM hours ORDER BY 1").arg(hoursInDay)))
            return storeErrorOf(path, query.lastError());
        while (query.next())
            days.append(query.value(0).toLongLong());
        if (query.lastError().isValid())
            return storeErrorOf(path, query.lastError());
    }
    for (const qint64 day : std::as_const(days))
        if (const MaybeStoreError error = rebuild(db, path, day))
            return error;
    return std::nullopt;
}

}

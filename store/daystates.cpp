/*
 * Keeps each day's row in the days table as the packed states of that day's hours joined into one.
 * added() appends a newly written hour to the day's row when the hour lies wholly after it, and
 * otherwise falls back to rebuild(), which joins every hour of the day afresh. rebuildAll() does
 * that for each day that has hours. A day with a null or unreadable hour, or with no hours, has
 * its row deleted.
 */
#include "store/daystates.h"

#include "store/holds.h"
#include "store/hourstates.h"
#include "store/resultstore.h"

#include <QHash>
#include <optional>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace daystates {

namespace {

// Hours' (or a day's) states joined in time order, as the reader joins
// them: machines in the order first met (ids are packed as differences, in
// any order), each one's spans joined where they meet with the same state.
class Joiner {
public:
    // False when the bytes are not packed states.
    bool add(const QByteArray &states, qint64 base)
    {
        // Nothing is taken from bytes that fail to open.
        if (!reader_.open(states, base))
            return false;
        // The first bytes set the first and last checks; later ones only widen them.
        day_.firstCheck = any_ ? qMin(day_.firstCheck, reader_.firstCheck()) : reader_.firstCheck();
        day_.lastCheck = any_ ? qMax(day_.lastCheck, reader_.lastCheck()) : reader_.lastCheck();
        any_ = true;
        while (reader_.next(machine_)) {
            auto at = index_.constFind(machine_.id);
            if (at == index_.constEnd()) {
                at = index_.insert(machine_.id, machines_.size());
                machines_.append({machine_.id, {}, {}});
            }
            Joined &into = machines_[*at];
            for (const history::Span &span : std::as_const(machine_.spans))
                holds::append(into.log, span.from, span.to, span.state);
            into.changes += machine_.changes;
        }
        return true;
    }
    bool any() const { return any_; }
    qint64 lastCheck() const { return day_.lastCheck; }
    // Call once, after the last add(): each call appends the joined machines to day_ again.
    QByteArray packed(qint64 dayStart)
    {
        for (const Joined &machine : std::as_const(machines_))
            day_.machines.append({machine.id, machine.log.spans, machine.changes});
        return hourstates::pack(day_, dayStart);
    }

private:
    struct Joined {
        qint64 id = 0;
        history::MachineLog log;
        QList<qint64> changes;
    };
    hourstates::Reader reader_;
    hourstates::Machine machine_;
    hourstates::Hour day_;
    QList<Joined> machines_;
    QHash<qint64, qsizetype> index_;
    bool any_ = false;
};

// With no states the day's row is deleted, so no stale summary is left; otherwise the row is
// replaced whole.
MaybeStoreError write(const QSqlDatabase &db, const QString &path, qint64 day, std::optional<QByteArray> states)
{
    QSqlQuery write(db);
    if (!states) {
        if (!write.prepare(QStringLiteral("DELETE FROM days WHERE day = ?")))
            return storeErrorOf(path, write.lastError());
        write.addBindValue(day);
    } else {
        if (!write.prepare(QStringLiteral("INSERT OR REPLACE INTO days(day, states) VALUES(?, ?)")))
            return storeErrorOf(path, write.lastError());
        write.addBindValue(day);
        write.addBindValue(*states);
    }
    if (!write.exec())
        return storeErrorOf(path, write.lastError());
    return std::nullopt;
}

}

MaybeStoreError rebuild(const QSqlDatabase &db, const QString &path, qint64 day)
{
    // Day d covers hours d * hoursInDay up to, not including, (d + 1) * hoursInDay; dayStart is
    // the first of them in milliseconds.
    const qint64 dayStart = day * hoursInDay * ResultStore::hourMs;
    QSqlQuery hours(db);
    hours.setForwardOnly(true);
    if (!hours.prepare(QStringLiteral("SELECT hour, states FROM hours WHERE hour >= ? AND hour < ? ORDER BY hour")))
        return storeErrorOf(path, hours.lastError());
    hours.addBindValue(day * hoursInDay);
    hours.addBindValue((day + 1) * hoursInDay);
    if (!hours.exec())
        return storeErrorOf(path, hours.lastError());
    Joiner joiner;
    bool exact = true;
    // A null or unreadable hour makes exact false for good; later hours are still added, but the
    // row is then deleted, not written.
    while (hours.next())
        exact = !hours.value(1).isNull()
            && joiner.add(hours.value(1).toByteArray(), hours.value(0).toLongLong() * ResultStore::hourMs) && exact;
    // A failure while stepping through the rows ends next() as the last row would, so it is
    // checked here.
    if (hours.lastError().isValid())
        return storeErrorOf(path, hours.lastError());
    hours.finish();
    return write(db, path, day, exact && joiner.any() ? std::optional(joiner.packed(dayStart)) : std::nullopt);
}

MaybeStoreError added(const QSqlDatabase &db, const QString &path, qint64 hour)
{
    const qint64 day = hour / hoursInDay;
    const qint64 dayStart = day * hoursInDay * ResultStore::hourMs;
    const qint64 start = hour * ResultStore::hourMs;
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    // The day's states come from a subquery: a missing day row gives null there, while a missing
    // hour gives no row at all.
    if (!rows.prepare(QStringLiteral("SELECT (SELECT states FROM days WHERE day = ?), states FROM hours WHERE hour = ?")))
        return storeErrorOf(path, rows.lastError());
    rows.addBindValue(day);
    rows.addBindValue(hour);
    if (!rows.exec())
        return storeErrorOf(path, rows.lastError());
    if (!rows.next()) {
        if (rows.lastError().isValid())
            return storeErrorOf(path, rows.lastError());
        return rebuild(db, path, day);
    }
    const QByteArray dayStates = rows.value(0).toByteArray();
    const QVariant hourStates = rows.value(1);
    rows.finish();
    // The day's row so far holds only hours before this one: this one
    // follows it. Otherwise (none yet, an hour folded again) from the hours.
    Joiner joiner;
    // A row whose last check is at or after this hour's start could get spans out of time order by
    // appending, so the day is joined afresh instead.
    if (dayStates.isEmpty() || hourStates.isNull() || !joiner.add(dayStates, dayStart)
        || joiner.lastCheck() >= start || !joiner.add(hourStates.toByteArray(), start))
        return rebuild(db, path, day);
    return write(db, path, day, joiner.packed(dayStart));
}

MaybeStoreError rebuildAll(const QSqlDatabase &db, const QString &path)
{
    QList<qint64> days;
    {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        // Every day that has at least one hour, in ascending order.
        if (!query.exec(QStringLiteral("SELECT DISTINCT hour / %1 FROM hours ORDER BY 1").arg(hoursInDay)))
            return storeErrorOf(path, query.lastError());
        while (query.next())
            days.append(query.value(0).toLongLong());
        if (query.lastError().isValid())
            return storeErrorOf(path, query.lastError());
    }
    // The first day that fails stops the rest, leaving the later days as they were.
    for (const qint64 day : std::as_const(days))
        if (const MaybeStoreError error = rebuild(db, path, day))
            return error;
    return std::nullopt;
}

}

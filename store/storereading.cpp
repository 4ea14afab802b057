/*
 * Reads the store back into the history window's shapes. spans first maps machine ids to keys and
 * finds where the store's results begin. It then walks the folded hours and days, as packed states
 * or, for old hours, as figures, and then the whole checks in time order, passing every result
 * through the holds rules. merged cuts ips.log's spans at the store's first result and appends the
 * store's. series and lookups work on one machine found by its key, and every read reports only
 * its first fault through the optional error while still returning what it read.
 */
#include "store/storereading.h"

#include "store/daystates.h"
#include "store/holds.h"
#include "store/hourstates.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

namespace storereading {

namespace {

// Machine keys by store id, read once before any states so that the ids in packed rows can be
// named.
struct Names {
    QHash<qint64, monitor::MachineKey> byId;
};

// The first fault met is kept: a damaged page (SQLITE_CORRUPT) may show
// in any statement, and in the middle of its rows as well as at its start.
void setError(MaybeStoreError *error, ResultStore &store, const QSqlError &sql)
{
    // A null pointer drops the error; an error already held is kept.
    if (error && !*error)
        *error = storeErrorOf(store.path(), sql);
}

// Whether a query's rows ended because there were no more, not on a fault
// (next() says false for both).
bool readToTheEnd(const QSqlQuery &query, MaybeStoreError *error, ResultStore &store)
{
    if (!query.lastError().isValid())
        return true;
    setError(error, store, query.lastError());
    return false;
}

bool readNames(ResultStore &store, Names &names, MaybeStoreError *error)
{
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT id, ip, description, occurrence FROM machines"))) {
        setError(error, store, query.lastError());
        return false;
    }
    while (query.next())
        names.byId.insert(query.value(0).toLongLong(),
                          {query.value(1).toString(), query.value(2).toString(), query.value(3).toInt()});
    // A fault in the middle of the rows also makes this false, and spans then gives up with an
    // empty result.
    return readToTheEnd(query, error, store);
}

}

Spans spans(ResultStore &store, qint64 from, qint64 to, qint64 now, MaybeStoreError *error)
{
    Spans out;
    Names names;
    if (!readNames(store, names, error))
        return out;
    QHash<qint64, qsizetype> index;   // machine id -> out.log.machines
    // Gives the machine's log, appending one with the key's ip, description and occurrence the
    // first time an id is met; an id missing from machines gets a default key from value().
    auto machineAt = [&](qint64 id) -> history::MachineLog & {
        auto it = index.constFind(id);
        if (it == index.constEnd()) {
            const auto name = names.byId.value(id);
            out.log.machines.append({name.ip, name.desc, {}, std::nullopt, name.occurrence});
            it = index.insert(id, out.log.machines.size() - 1);
        }
        return out.log.machines[*it];
    };

    // The store's first result: the first check of its first hour (an hour
    // folded by an older version: the hour's start), else its first check.
    QSqlQuery bounds(store.database());
    if (!bounds.exec(QStringLiteral("SELECT hour, states, (SELECT min(time) FROM checks) FROM hours "
                                    "ORDER BY hour LIMIT 1"))) {
        setError(error, store, bounds.lastError());
    } else if (bounds.next()) {
        // Hours are stored as hour numbers; times are in milliseconds, so hour 5 starts at 5 ×
        // hourMs.
        const qint64 start = bounds.value(0).toLongLong() * ResultStore::hourMs;
        hourstates::Hour first;
        // An hour with no states, or states that fail to unpack, falls back to the hour's start.
        out.coveredFrom = !bounds.value(1).isNull() && hourstates::unpack(bounds.value(1).toByteArray(), start, first)
            ? first.firstCheck
            : start;
    } else {
        readToTheEnd(bounds, error, store);
    }
    bounds.finish();
    QSqlQuery whole(store.database());
    if (!whole.exec(QStringLiteral("SELECT min(time) FROM checks")) || !whole.next()) {
        setError(error, store, whole.lastError());
    } else if (!whole.value(0).isNull()) {
        out.wholeFrom = whole.value(0).toLongLong();
        // With no hours, the first whole check marks where the store's results start.
        if (!out.coveredFrom)
            out.coveredFrom = out.wholeFrom;
    }
    whole.finish();

    // Kept across hours and checks: the earliest and latest check read, which become the log's
    // first and last line.
    std::optional<qint64> firstCheck, lastCheck;
    const holds::Holds holds{from, to, now};

    // Folded hours: the last one before the period too, whose last results
    // reach into it. Their spans are drawn as their checks were; an hour
    // folded by an older version keeps its figures alone, and is drawn as
    // its answered share up, then the rest down. A whole day's hours read
    // before the period's end come as the day's row, their spans joined,
    // which reads back the same.
    qint64 firstHour = from / ResultStore::hourMs;
    {
        // The hours start earlier than the period when a folded hour lies before it, so that the
        // hour's last results reach into the period; with none, the period's own first hour stays.
        QSqlQuery before(store.database());
        before.prepare(QStringLiteral("SELECT max(hour) FROM hours WHERE hour < ?"));
        before.addBindValue(firstHour);
        if (!before.exec() || !before.next())
            setError(error, store, before.lastError());
        else if (!before.value(0).isNull())
            firstHour = before.value(0).toLongLong();
    }
    // One past the hour holding `to`, so that hour is read too.
    const qint64 endHour = to / ResultStore::hourMs + 1;
    // The first whole day at or after firstHour; rounding up leaves a day that firstHour falls
    // inside to its hours. E.g. with 24 hours a day, firstHour 30 gives day 2, which starts at
    // hour 48.
    const qint64 firstDay = (firstHour + daystates::hoursInDay - 1) / daystates::hoursInDay;
    // Rounded down, so the day holding `to` is read by its hours.
    const qint64 endDay = to / (daystates::hoursInDay * ResultStore::hourMs);   // days ending by `to`
    QSqlQuery hours(store.database());
    hours.setForwardOnly(true);
    // The round trips only for an hour that has no states.
    hours.prepare(QStringLiteral(
        "SELECT hour, states, CASE WHEN states IS NULL THEN figures END FROM hours WHERE hour >= ? AND hour < ? "
        "AND hour / %1 NOT IN (SELECT day FROM days WHERE day >= ? AND day < ?) "
        "UNION ALL SELECT day * %1, states, NULL FROM days WHERE day >= ? AND day < ? ORDER BY 1")
                      .arg(daystates::hoursInDay));
    // The values are bound in the order of the ?s: the hours' range, then the days whose hours are
    // left out, then the same days again, to be read as day rows.
    hours.addBindValue(firstHour);
    hours.addBindValue(endHour);
    hours.addBindValue(firstDay);
    hours.addBindValue(endDay);
    hours.addBindValue(firstDay);
    hours.addBindValue(endDay);
    if (!hours.exec())
        setError(error, store, hours.lastError());
    // Hours list much the same machines in the same order: each hour's are
    // looked up along the last one's before the index.
    QList<std::pair<qint64, qsizetype>> lastHour, thisHour;
    // Gives the machine's place in out.log. When the previous hour had this id at the same
    // position, that place is reused without a hash lookup; otherwise machineAt adds the machine
    // if needed and the index gives its place.
    auto logOf = [&](qint64 id, qsizetype at) {
        if (at < lastHour.size() && lastHour.at(at).first == id)
            return lastHour.at(at).second;
        machineAt(id);
        return index.value(id);
    };
    hourstates::Reader reader;
    hourstates::Machine m;
    while (hours.next()) {
        const qint64 start = hours.value(0).toLongLong() * ResultStore::hourMs;
        // States that are null or fail to open fall through to the figures path below.
        if (!hours.value(1).isNull() && reader.open(hours.value(1).toByteArray(), start)) {
            thisHour.clear();
            while (reader.next(m)) {
                const qsizetype at = logOf(m.id, thisHour.size());
                thisHour.append({m.id, at});
                history::MachineLog &machine = out.log.machines[at];
                for (const history::Span &span : std::as_const(m.spans))
                    holds::append(machine, qMax(span.from, from), std::min({span.to, to, now}), span.state);
                for (qint64 change : std::as_const(m.changes))
                    if (change < to)
                        machine.lastChange = change;
            }
            lastHour.swap(thisHour);
            if (!firstCheck || reader.firstCheck() < *firstCheck)
                firstCheck = reader.firstCheck();
            if (!lastCheck || reader.lastCheck() > *lastCheck)
                lastCheck = reader.lastCheck();
            continue;
        }
        // A figures-only hour that ends by `from` is skipped: its spans are not clipped, so it
        // would draw before the period.
        if (start + ResultStore::hourMs <= from)
            continue;
        for (const resultcodec::HourFigures &f : resultcodec::unpackHours(hours.value(2).toByteArray())) {
            history::MachineLog &machine = machineAt(f.machine);
            // machineAt has already run, so a machine with no checks still gets a row.
            if (!f.checks)
                continue;
            // The hour's up share comes from its answered checks, by integer division: 3 answered
            // of 4 gives three quarters of hourMs up, then the last quarter down.
            const qint64 up = ResultStore::hourMs * f.answered / f.checks;
            holds::append(machine, start, start + up, history::State::Up);
            holds::append(machine, start + up, start + ResultStore::hourMs, history::State::Down);
        }
    }
    readToTheEnd(hours, error, store);

    // The last check folded of every machine, which the first whole checks
    // follow, when the period begins before them.
    QHash<qint64, holds::Track> folded;
    // Tails are read only when the whole checks begin at or after the period's start, or there are
    // none; only then does the first whole check follow a folded one.
    if (!out.wholeFrom || *out.wholeFrom >= from) {
        QSqlQuery tails(store.database());
        tails.setForwardOnly(true);
        if (!tails.exec(QStringLiteral("SELECT machine, time, state, gap FROM tails")))
            setError(error, store, tails.lastError());
        // An exec that failed leaves next() false, so the loop does nothing.
        while (tails.next())
            folded.insert(tails.value(0).toLongLong(),
                          holds::Track::after({tails.value(1).toLongLong(),
                                               monitor::State(tails.value(2).toInt()), false},
                                              tails.value(3).toLongLong()));
        readToTheEnd(tails, error, store);
    }

    // Whole checks: one before the period too, whose result reaches into it.
    // Read in time order and turned into spans as they come; a roster's
    // machines are looked up once.
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    // The coalesce starts the checks at the last one before `from`, or at `from` when none is
    // earlier.
    query.prepare(QStringLiteral(
        "SELECT c.time, c.roster, r.machines, c.results FROM checks c JOIN rosters r ON r.id = c.roster "
        "WHERE c.time >= coalesce((SELECT max(time) FROM checks WHERE time < ?), ?) AND c.time < ? "
        "ORDER BY c.time"));
    query.addBindValue(from);
    query.addBindValue(from);
    query.addBindValue(to);
    if (!query.exec())
        setError(error, store, query.lastError());

    // Each machine gets one slot, kept across all rosters, which holds its running track (started
    // from its folded tail, if any) and its place in out.log.
    QHash<qint64, qsizetype> slotOf;   // machine id -> tracks
    QHash<qint64, QList<qsizetype>> rosterSlots;
    QList<holds::Track> tracks;
    QList<qsizetype> logs;   // by slot: its machine in out.log
    while (query.next()) {
        const qint64 time = query.value(0).toLongLong();
        const qint64 roster = query.value(1).toLongLong();
        // A roster's machine list is unpacked once, and its slots are cached by roster id.
        auto members = rosterSlots.find(roster);
        if (members == rosterSlots.end()) {
            QList<qsizetype> list;
            for (qint64 id : resultcodec::unpackIds(query.value(2).toByteArray())) {
                auto slot = slotOf.constFind(id);
                if (slot == slotOf.constEnd()) {
                    slot = slotOf.insert(id, tracks.size());
                    tracks.append(folded.value(id));
                    machineAt(id);   // after the hours' machines, in the rosters' order
                    logs.append(index.value(id));
                }
                list.append(*slot);
            }
            members = rosterSlots.insert(roster, list);
        }
        resultcodec::ResultReader reader(query.value(3).toByteArray());
        resultcodec::Result result;
        // Results pair with the roster's machines by position; a results blob shorter than the
        // roster stops early, and the machines left over get nothing from this check.
        for (qsizetype i = 0; i < members->size() && reader.next(result); ++i) {
            const qsizetype slot = members->at(i);
            holds.add(out.log.machines[logs.at(slot)], tracks[slot], {time, result.state});
        }
        if (!firstCheck || time < *firstCheck)
            firstCheck = time;
        if (!lastCheck || time > *lastCheck)
            lastCheck = time;
    }
    readToTheEnd(query, error, store);
    // Every track is finished after the last check, so holds can close each machine's running
    // result.
    for (qsizetype slot = 0; slot < tracks.size(); ++slot)
        holds.finish(out.log.machines[logs.at(slot)], tracks.at(slot));
    out.log.firstLine = firstCheck;
    out.log.lastLine = lastCheck;
    return out;
}

history::Log merged(const history::Log &fromLog, const Spans &fromStore)
{
    // With no store results, the log comes back unchanged.
    if (!fromStore.coveredFrom)
        return fromLog;
    // From the cut on, the store's spans replace the log's: the log's spans are cut there, and one
    // that straddles it keeps its part before, so a span from 100 to 300 with a cut at 200 becomes
    // 100 to 200.
    const qint64 cut = *fromStore.coveredFrom;
    history::Log out = fromLog;
    QHash<monitor::MachineKey, qsizetype> index;
    for (qsizetype i = 0; i < out.machines.size(); ++i) {
        history::MachineLog &machine = out.machines[i];
        index.insert({machine.ip, machine.desc, machine.occurrence}, i);
        QList<history::Span> before;
        for (const history::Span &span : std::as_const(machine.spans))
            if (span.from < cut)
                before.append({span.from, qMin(span.to, cut), span.state});
        machine.spans = std::move(before);
    }
    for (const history::MachineLog &stored : fromStore.log.machines) {
        const auto it = index.constFind({stored.ip, stored.desc, stored.occurrence});
        if (it == index.constEnd()) {
            out.machines.append(stored);
            continue;
        }
        history::MachineLog &machine = out.machines[*it];
        // The store's spans go after the log's cut ones, and a store lastChange overrides the
        // log's.
        machine.spans += stored.spans;
        if (stored.lastChange)
            machine.lastChange = stored.lastChange;
    }
    if (fromStore.log.firstLine && (!out.firstLine || *fromStore.log.firstLine < *out.firstLine))
        out.firstLine = fromStore.log.firstLine;
    // firstLine is brought back to the cut when the cut is earlier, so the start the store covers
    // counts.
    if (!out.firstLine || cut < *out.firstLine)
        out.firstLine = cut;
    if (fromStore.log.lastLine && (!out.lastLine || *fromStore.log.lastLine > *out.lastLine))
        out.lastLine = fromStore.log.lastLine;
    return out;
}

namespace {

// The machine's id in the store; none when the store never met it.
std::optional<qint64> machineId(ResultStore &store, const monitor::MachineKey &key, MaybeStoreError *error)
{
    QSqlQuery id(store.database());
    if (!id.prepare(QStringLiteral("SELECT id FROM machines WHERE ip = ? AND description = ? AND occurrence = ?"))) {
        setError(error, store, id.lastError());
        return std::nullopt;
    }
    id.addBindValue(key.ip);
    id.addBindValue(key.desc);
    id.addBindValue(key.occurrence);
    if (!id.exec()) {
        setError(error, store, id.lastError());
        return std::nullopt;
    }
    // No row means the store never met the machine; that is a fault only when the read itself
    // failed.
    if (!id.next()) {
        readToTheEnd(id, error, store);
        return std::nullopt;
    }
    return id.value(0).toLongLong();
}

}

QList<LookupChange> lookups(ResultStore &store, const monitor::MachineKey &key, qint64 from, qint64 to,
                            MaybeStoreError *error)
{
    QList<LookupChange> changes;
    const std::optional<qint64> machine = machineId(store, key, error);
    if (!machine)
        return changes;
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    // The row in force at `from` too.
    if (!query.prepare(QStringLiteral(
            "SELECT time, failure, address FROM lookups WHERE machine = ? AND time < ? AND time >= "
            "coalesce((SELECT max(time) FROM lookups WHERE machine = ? AND time <= ?), 0) ORDER BY time"))) {
        setError(error, store, query.lastError());
        return changes;
    }
    // Bound as: the machine and `to` for the rows, then the machine and `from` for the last row at
    // or before the start. With no such row the lower bound is 0, so every row before `to` comes.
    query.addBindValue(*machine);
    query.addBindValue(to);
    query.addBindValue(*machine);
    query.addBindValue(from);
    if (!query.exec()) {
        setError(error, store, query.lastError());
        return changes;
    }
    while (query.next()) {
        const int failure = query.value(1).toInt();
        // Failure codes outside the enum's range up to NoAnswer read as None.
        changes.append({query.value(0).toLongLong(),
                        failure >= 0 && failure <= int(monitor::LookupFailure::NoAnswer)
                            ? monitor::LookupFailure(failure)
                            : monitor::LookupFailure::None,
                        query.value(2).toString()});
    }
    readToTheEnd(query, error, store);
    return changes;
}

QList<Point> series(ResultStore &store, const monitor::MachineKey &key, qint64 from, qint64 to,
                    MaybeStoreError *error)
{
    QList<Point> points;
    const std::optional<qint64> found = machineId(store, key, error);
    if (!found)
        return points;
    const qint64 machine = *found;

    QSqlQuery hours(store.database());
    hours.setForwardOnly(true);
    hours.prepare(QStringLiteral("SELECT hour, figures FROM hours WHERE hour >= ? AND hour < ? ORDER BY hour"));
    // Hours run from the one holding `from` to the one holding `to`'s last millisecond, because
    // `to` is rounded up; e.g. from 0 and a `to` at 2.5 hours read hours 0 to 2.
    hours.addBindValue(from / ResultStore::hourMs);
    hours.addBindValue((to + ResultStore::hourMs - 1) / ResultStore::hourMs);
    if (!hours.exec())
        setError(error, store, hours.lastError());
    while (hours.next())
        for (const resultcodec::HourFigures &f : resultcodec::unpackHours(hours.value(1).toByteArray()))
            if (f.machine == machine && f.checks) {
                points.append({hours.value(0).toLongLong() * ResultStore::hourMs, ResultStore::hourMs,
                               f.checks, f.answered, f.minMs, f.maxMs, f.meanMs, false});
                break;
            }
    readToTheEnd(hours, error, store);

    QSqlQuery checks(store.database());
    checks.setForwardOnly(true);
    checks.prepare(QStringLiteral("SELECT c.time, c.roster, r.machines, c.results FROM checks c JOIN rosters r "
                                  "ON r.id = c.roster WHERE c.time >= ? AND c.time < ? ORDER BY c.time"));
    checks.addBindValue(from);
    checks.addBindValue(to);
    if (!checks.exec())
        setError(error, store, checks.lastError());
    QHash<qint64, qsizetype> placeIn;   // roster -> the machine's place in its rows
    while (checks.next()) {
        const qint64 roster = checks.value(1).toLongLong();
        auto place = placeIn.constFind(roster);
        if (place == placeIn.constEnd())
            place = placeIn.insert(roster, resultcodec::unpackIds(checks.value(2).toByteArray()).indexOf(machine));
        if (*place < 0)
            continue;
        resultcodec::ResultReader reader(checks.value(3).toByteArray());
        resultcodec::Result r;
        // A check whose result is Unknown, or whose results are too short to reach the machine,
        // gives no point.
        if (!reader.skip(*place) || !reader.next(r) || r.state == monitor::State::Unknown)
            continue;
        const bool ok = r.state == monitor::State::Up;
        // A check is a point of span 0 holding one check; a check that is not up counts as not
        // answered, with its round trips at 0.
        points.append({checks.value(0).toLongLong(), 0, 1, ok ? 1u : 0u, ok ? r.rttMs : 0,
                       ok ? r.rttMs : 0, ok ? double(r.rttMs) : 0, r.askedAgain});
    }
    readToTheEnd(checks, error, store);
    return points;
}

}

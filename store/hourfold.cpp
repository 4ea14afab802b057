/*
 * Folds one hour of `checks` into a row of `hours` and rows of `tails`, then deletes those checks.
 * Folding::run fixes the order. Tails are read first, so a machine's track can continue from the
 * check folded before it. The hour's checks go through holds::Holds as drawn checks; later checks
 * go through undrawn and only end the hour's last holds; then every track is finished. The spans,
 * changes and figures gathered in machines_ are written, merged into any row the hour already has,
 * and each machine's last check of the hour becomes its tail.
 */
#include "store/hourfold.h"

#include "store/holds.h"
#include "store/hourstates.h"
#include "store/resultcodec.h"
#include "store/resultstore.h"

#include <QHash>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <limits>

namespace hourfold {

namespace {

// A machine's last folded check, with the gap that set its hold's limit, as stored in `tails`;
// readTails always reads the check back undrawn.
struct Tail {
    holds::Check check;
    qint64 gap = 0;
};

struct Machine {
    holds::Track track;
    history::MachineLog log;
    QList<qint64> changes;
    std::optional<resultcodec::HourFigures> figures;
    qint64 countInHour = 0;   // the track's count after the hour's checks
    Tail tail;                // its last check of the hour
    int wanted = 0;           // checks after the hour still needed to draw its own
};

class Folding {
public:
    // The period is unbounded, so spans reaching past the hour are kept whole and only `now` cuts
    // them.
    Folding(const QSqlDatabase &db, const QString &path, qint64 hour, qint64 now)
        : db_(db), path_(path), hour_(hour), start_(hour * ResultStore::hourMs),
          holds_{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), now}
    {
    }

    MaybeStoreError run()
    {
        if (MaybeStoreError error = readTails())
            return error;
        if (MaybeStoreError error = readHour())
            return error;
        // No machine had a result in the hour: its check rows are dropped, and no hours row or
        // tail is written.
        if (machines_.isEmpty())
            return dropChecks();
        if (MaybeStoreError error = readAfter())
            return error;
        // finish runs after readAfter, so each still-open hold has seen the next check readAfter
        // could find; a hold that found none lasts to its limit.
        for (Machine &machine : machines_)
            holds_.finish(machine.log, machine.track);
        if (MaybeStoreError error = writeRow())
            return error;
        if (MaybeStoreError error = writeTails())
            return error;
        // The hour's checks are deleted last, once the row and the tails carry what they held.
        return dropChecks();
    }

private:
    MaybeStoreError errorOf(const QSqlQuery &query) const { return storeErrorOf(path_, query.lastError()); }

    MaybeStoreError prepared(QSqlQuery &query, const QString &statement) const
    {
        query.setForwardOnly(true);
        if (!query.prepare(statement))
            return errorOf(query);
        return std::nullopt;
    }

    const QList<qint64> &rosterIds(qint64 roster, const QByteArray &machines)
    {
        // Each roster's packed ids are unpacked at most once per fold, however many checks name
        // it.
        auto it = rosters_.find(roster);
        if (it == rosters_.end())
            it = rosters_.insert(roster, resultcodec::unpackIds(machines));
        return *it;
    }

    MaybeStoreError readTails()
    {
        QSqlQuery query(db_);
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("SELECT machine, time, state, gap FROM tails")))
            return errorOf(query);
        // Every tail is read, since which machines the hour holds is known only after its checks
        // are read.
        while (query.next())
            tails_.insert(query.value(0).toLongLong(),
                          {{query.value(1).toLongLong(), monitor::State(query.value(2).toInt()), false},
                           query.value(3).toLongLong()});
        if (query.lastError().isValid())
            return errorOf(query);
        return std::nullopt;
    }

    MaybeStoreError readHour()
    {
        QSqlQuery query(db_);
        if (MaybeStoreError error = prepared(query, QStringLiteral(
                "SELECT c.time, c.roster, r.machines, c.results FROM checks c JOIN rosters r ON "
                "r.id = c.roster WHERE c.time >= ? AND c.time < ? ORDER BY c.time, c.id")))
            return error;
        query.addBindValue(start_);
        query.addBindValue(start_ + ResultStore::hourMs);
        if (!query.exec())
            return errorOf(query);
        while (query.next()) {
            const qint64 time = query.value(0).toLongLong();
            const QList<qint64> &ids = rosterIds(query.value(1).toLongLong(), query.value(2).toByteArray());
            resultcodec::ResultReader reader(query.value(3).toByteArray());
            resultcodec::Result r;
            // Results pair with the roster's ids by position; whichever list runs out first ends
            // the pairing.
            for (qsizetype i = 0; i < ids.size() && reader.next(r); ++i)
                addInHour(ids.at(i), time, r);
            // These count every check row of the hour, including one that gave no machine a
            // result.
            if (!firstCheck_)
                firstCheck_ = time;
            lastCheck_ = time;
        }
        if (query.lastError().isValid())
            return errorOf(query);
        for (Machine &machine : machines_) {
            const holds::Track &track = machine.track;
            machine.countInHour = track.count;
            machine.tail.check = track.last;
            // The gap that limits the hour's last check: a first check's
            // is the one after its next, known only further on.
            machine.tail.gap = track.count == 2 ? track.last.time - track.first.time
                : track.count > 2               ? track.last.time - track.previous.time
                                                : 0;
            // One check in the hour needs two later ones: the one that ends its hold and the one
            // after, whose gap sets its limit. A track continued from a tail starts at count 3, so
            // a machine with a tail and one check here has count 4 and wants one.
            machine.wanted = track.count == 1 ? 2 : 1;
        }
        return std::nullopt;
    }

    void addInHour(qint64 id, qint64 time, const resultcodec::Result &r)
    {
        auto it = machines_.find(id);
        if (it == machines_.end()) {
            Machine machine;
            const auto tail = tails_.constFind(id);
            // A tail later than this check (a clock set back) is ignored, and the machine starts
            // with an empty track.
            if (tail != tails_.constEnd() && tail->check.time <= time)
                machine.track = holds::Track::after(tail->check, tail->gap);
            it = machines_.insert(id, machine);
        }
        // Only checks of the hour record changes; a change from the tail's state counts at this
        // check's time.
        if (holds_.add(it->log, it->track, {time, r.state, true}))
            it->changes.append(time);
        // Unknown results add nothing to the figures, though they still shaped the track above.
        if (r.state == monitor::State::Unknown)
            return;
        resultcodec::HourFigures one;
        one.machine = id;
        one.checks = 1;
        // A Down result counts as a check with no answer and no round-trip figures.
        if (r.state == monitor::State::Up) {
            one.answered = 1;
            one.minMs = one.maxMs = r.rttMs;
            one.meanMs = r.rttMs;
        }
        it->figures = it->figures ? resultcodec::merged(*it->figures, one) : one;
    }

    // The checks after the hour that end its last results' holds (and give
    // a first check its gap): the next one of every machine, read until
    // each has it or none could still matter.
    MaybeStoreError readAfter()
    {
        QSqlQuery query(db_);
        if (MaybeStoreError error = prepared(query, QStringLiteral(
                "SELECT c.time, c.roster, r.machines, c.results FROM checks c JOIN rosters r ON "
                "r.id = c.roster WHERE c.time >= ? ORDER BY c.time, c.id")))
            return error;
        query.addBindValue(start_ + ResultStore::hourMs);
        if (!query.exec())
            return errorOf(query);
        // Reading stops once no machine wants a later check, or once a check comes too late to
        // matter; latestUseful is asked again per row as machines drop out.
        qsizetype waiting = machines_.size();
        while (waiting > 0 && query.next()) {
            const qint64 time = query.value(0).toLongLong();
            if (time >= latestUseful())
                break;
            const QList<qint64> &ids = rosterIds(query.value(1).toLongLong(), query.value(2).toByteArray());
            resultcodec::ResultReader reader(query.value(3).toByteArray());
            resultcodec::Result r;
            for (qsizetype i = 0; i < ids.size() && reader.next(r); ++i) {
                const auto it = machines_.find(ids.at(i));
                if (it == machines_.end() || it->wanted == 0)
                    continue;
                // Fed undrawn, so it only ends the holds before it; its own change belongs to a
                // later hour and is not recorded.
                holds_.add(it->log, it->track, {time, r.state, false});
                if (--it->wanted == 0)
                    --waiting;
            }
        }
        if (query.lastError().isValid())
            return errorOf(query);
        query.finish();
        // A single check's tail gap is the gap after its next one, now known. After-checks at t+60
        // s and t+120 s give 60 s; with fewer than two after-checks the gap stays 0, as finish
        // held it.
        for (Machine &machine : machines_)
            if (machine.countInHour == 1)
                machine.tail.gap =
                    machine.track.count >= 3 ? machine.track.last.time - machine.track.previous.time : 0;
        return std::nullopt;
    }

    // Past this time no check can end a hold of the hour any more: each
    // hold is over by its limit. A first check's limit is not known yet.
    qint64 latestUseful() const
    {
        qint64 latest = std::numeric_limits<qint64>::min();
        for (const Machine &machine : machines_) {
            if (machine.wanted == 0)
                continue;
            // With fewer than three checks counted, a first check's limit depends on a gap not yet
            // read, so any later check may still matter.
            if (machine.countInHour < 3)
                return std::numeric_limits<qint64>::max();
            // A check at or after time + limit cannot shorten the hold, which ends there anyway. A
            // last check at 10:59 with a 60 s gap has a 10-minute limit, so checks from 11:09 on
            // are skipped.
            latest = qMax(latest, machine.tail.check.time + holds::limitMs(machine.tail.gap));
        }
        return latest;
    }

    MaybeStoreError writeRow()
    {
        hourstates::Hour states;
        // run only gets here with machines, so at least one check row was read and both times are
        // set.
        states.firstCheck = *firstCheck_;
        states.lastCheck = *lastCheck_;
        QMap<qint64, resultcodec::HourFigures> figures;
        // machines_ and figures are QMaps, so machines and figures are written in ascending id
        // order.
        for (auto it = machines_.cbegin(); it != machines_.cend(); ++it) {
            states.machines.append({it.key(), it->log.spans, it->changes});
            if (it->figures)
                figures.insert(it.key(), *it->figures);
        }
        // An hour folded before (a clock set back) takes the new ones in.
        bool exact = true;
        QSqlQuery old(db_);
        if (MaybeStoreError error = prepared(old, QStringLiteral("SELECT figures, states FROM hours WHERE hour = ?")))
            return error;
        old.addBindValue(hour_);
        if (!old.exec())
            return errorOf(old);
        if (old.next()) {
            for (const resultcodec::HourFigures &f : resultcodec::unpackHours(old.value(0).toByteArray())) {
                const auto it = figures.find(f.machine);
                if (it == figures.end())
                    figures.insert(f.machine, f);
                else
                    *it = resultcodec::merged(*it, f);
            }
            hourstates::Hour before;
            // An old row whose states are null or unreadable stays approximate: exact turns false,
            // and states are written as null rather than merged.
            exact = !old.value(1).isNull() && hourstates::unpack(old.value(1).toByteArray(), start_, before);
            if (exact)
                states = mergedStates(states, before);
        } else if (old.lastError().isValid()) {
            return errorOf(old);
        }
        // The read is ended before the same row is replaced.
        old.finish();
        QSqlQuery insert(db_);
        if (MaybeStoreError error = prepared(insert, QStringLiteral(
                "INSERT OR REPLACE INTO hours(hour, figures, states) VALUES(?, ?, ?)")))
            return error;
        insert.addBindValue(hour_);
        insert.addBindValue(resultcodec::packHours(figures.values()));
        // An hour folded by an older version keeps its approximate form.
        insert.addBindValue(exact ? QVariant(hourstates::pack(states, start_))
                                  : QVariant(QMetaType(QMetaType::QByteArray)));
        if (!insert.exec())
            return errorOf(insert);
        return std::nullopt;
    }

    static hourstates::Hour mergedStates(const hourstates::Hour &a, const hourstates::Hour &b)
    {
        hourstates::Hour out;
        out.firstCheck = qMin(a.firstCheck, b.firstCheck);
        out.lastCheck = qMax(a.lastCheck, b.lastCheck);
        QMap<qint64, hourstates::Machine> byId;
        // b's machines go into byId first, so for each id b's spans and changes precede a's until
        // the sort.
        for (const hourstates::Hour *hour : {&b, &a})
            for (const hourstates::Machine &machine : hour->machines) {
                hourstates::Machine &into = byId[machine.id];
                into.id = machine.id;
                into.spans += machine.spans;
                into.changes += machine.changes;
            }
        for (hourstates::Machine &machine : byId) {
            // Spans are sorted by start but not joined, so two that meet in one state stay two.
            std::sort(machine.spans.begin(), machine.spans.end(),
                      [](const history::Span &x, const history::Span &y) { return x.from < y.from; });
            std::sort(machine.changes.begin(), machine.changes.end());
            out.machines.append(machine);
        }
        return out;
    }

    MaybeStoreError writeTails()
    {
        QSqlQuery insert(db_);
        if (MaybeStoreError error = prepared(insert, QStringLiteral(
                "INSERT OR REPLACE INTO tails(machine, time, state, gap) VALUES(?, ?, ?, ?)")))
            return error;
        for (auto it = machines_.cbegin(); it != machines_.cend(); ++it) {
            const auto old = tails_.constFind(it.key());
            // A stored tail later than this hour's last check (a later hour already folded) is
            // kept.
            if (old != tails_.constEnd() && old->check.time > it->tail.check.time)
                continue;
            insert.addBindValue(it.key());
            insert.addBindValue(it->tail.check.time);
            insert.addBindValue(int(it->tail.check.state));
            insert.addBindValue(it->tail.gap);
            if (!insert.exec())
                return errorOf(insert);
        }
        return std::nullopt;
    }

    MaybeStoreError dropChecks()
    {
        QSqlQuery drop(db_);
        if (MaybeStoreError error = prepared(drop, QStringLiteral("DELETE FROM checks WHERE time >= ? AND time < ?")))
            return error;
        drop.addBindValue(start_);
        drop.addBindValue(start_ + ResultStore::hourMs);
        if (!drop.exec())
            return errorOf(drop);
        return std::nullopt;
    }

    QSqlDatabase db_;
    QString path_;
    qint64 hour_;
    qint64 start_;
    holds::Holds holds_;
    QHash<qint64, Tail> tails_;
    QHash<qint64, QList<qint64>> rosters_;
    QMap<qint64, Machine> machines_;
    std::optional<qint64> firstCheck_, lastCheck_;
};

}

MaybeStoreError foldHour(const QSqlDatabase &db, const QString &path, qint64 hour, qint64 nowMs)
{
    return Folding(db, path, hour, nowMs).run();
}

}

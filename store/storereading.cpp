#include "store/storereading.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace storereading {

namespace {

constexpr qint64 firstHoldMs = 10 * 60 * 1000;

struct Names {
    QHash<qint64, QPair<QString, QString>> byId;
};

bool readNames(ResultStore &store, Names &names)
{
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT id, ip, description FROM machines")))
        return false;
    while (query.next())
        names.byId.insert(query.value(0).toLongLong(), {query.value(1).toString(), query.value(2).toString()});
    return true;
}

void setError(MaybeStoreError *error, ResultStore &store, const QSqlError &sql)
{
    if (error && !*error)
        *error = StoreError{StoreError::Kind::Other, store.path(), sql.text()};
}

void append(history::MachineLog &machine, qint64 from, qint64 to, history::State state)
{
    if (to <= from || state == history::State::Unknown)
        return;
    if (!machine.spans.isEmpty()) {
        history::Span &last = machine.spans.last();
        if (last.state == state && last.to == from) {
            last.to = to;
            return;
        }
    }
    machine.spans.append({from, to, state});
}

}

Spans spans(ResultStore &store, qint64 from, qint64 to, qint64 now, MaybeStoreError *error)
{
    Spans out;
    Names names;
    if (!readNames(store, names)) {
        setError(error, store, store.database().lastError());
        return out;
    }
    QHash<qint64, qsizetype> index;   // machine id -> out.log.machines
    auto machineAt = [&](qint64 id) -> history::MachineLog & {
        auto it = index.constFind(id);
        if (it == index.constEnd()) {
            const auto name = names.byId.value(id);
            out.log.machines.append({name.first, name.second, {}, std::nullopt});
            it = index.insert(id, out.log.machines.size() - 1);
        }
        return out.log.machines[*it];
    };

    QSqlQuery bounds(store.database());
    if (bounds.exec(QStringLiteral("SELECT (SELECT min(hour) FROM hours), (SELECT min(time) FROM checks)"))
        && bounds.next()) {
        if (!bounds.value(0).isNull())
            out.coveredFrom = bounds.value(0).toLongLong() * ResultStore::hourMs;
        if (!bounds.value(1).isNull()) {
            out.wholeFrom = bounds.value(1).toLongLong();
            if (!out.coveredFrom)
                out.coveredFrom = out.wholeFrom;
        }
    }
    bounds.finish();

    // Folded hours.
    QSqlQuery hours(store.database());
    hours.setForwardOnly(true);
    hours.prepare(QStringLiteral("SELECT hour, figures FROM hours WHERE hour >= ? AND hour < ? ORDER BY hour"));
    hours.addBindValue(from / ResultStore::hourMs);
    hours.addBindValue(to / ResultStore::hourMs + 1);
    if (!hours.exec())
        setError(error, store, hours.lastError());
    while (hours.next()) {
        const qint64 start = hours.value(0).toLongLong() * ResultStore::hourMs;
        for (const resultcodec::HourFigures &f : resultcodec::unpackHours(hours.value(1).toByteArray())) {
            history::MachineLog &machine = machineAt(f.machine);
            if (!f.checks)
                continue;
            const qint64 up = ResultStore::hourMs * f.answered / f.checks;
            append(machine, start, start + up, history::State::Up);
            append(machine, start + up, start + ResultStore::hourMs, history::State::Down);
        }
    }

    // Whole checks: one before the period too, whose result reaches into it.
    // Each machine's results gathered in time order, so the hold of each is
    // its own gap to its next check; a roster's machines are looked up once.
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT c.time, c.roster, r.machines, c.results FROM checks c JOIN rosters r ON r.id = c.roster "
        "WHERE c.time >= coalesce((SELECT max(time) FROM checks WHERE time < ?), ?) AND c.time < ? "
        "ORDER BY c.time"));
    query.addBindValue(from);
    query.addBindValue(from);
    query.addBindValue(to);
    if (!query.exec())
        setError(error, store, query.lastError());
    QHash<qint64, qsizetype> slotOf;   // machine id -> byMachine
    QHash<qint64, QList<qsizetype>> rosterSlots;
    QList<QList<std::pair<qint64, resultcodec::State>>> byMachine;
    QList<qint64> order;   // machine ids by slot
    std::optional<qint64> firstCheck, lastCheck;
    while (query.next()) {
        const qint64 time = query.value(0).toLongLong();
        const qint64 roster = query.value(1).toLongLong();
        auto members = rosterSlots.find(roster);
        if (members == rosterSlots.end()) {
            QList<qsizetype> list;
            for (qint64 id : resultcodec::unpackIds(query.value(2).toByteArray())) {
                auto slot = slotOf.constFind(id);
                if (slot == slotOf.constEnd()) {
                    slot = slotOf.insert(id, byMachine.size());
                    byMachine.emplace_back();
                    order.append(id);
                }
                list.append(*slot);
            }
            members = rosterSlots.insert(roster, list);
        }
        const QList<resultcodec::Result> results = resultcodec::unpackResults(query.value(3).toByteArray());
        for (qsizetype i = 0; i < qMin(members->size(), results.size()); ++i)
            byMachine[members->at(i)].append({time, results.at(i).state});
        if (!firstCheck)
            firstCheck = time;
        lastCheck = time;
    }
    for (qsizetype slot = 0; slot < order.size(); ++slot) {
        const qint64 id = order.at(slot);
        const auto &list = byMachine.at(slot);
        history::MachineLog &machine = machineAt(id);
        for (qsizetype i = 0; i < list.size(); ++i) {
            const qint64 t = list.at(i).first;
            // The gap before, or for a first check the one after its next.
            const qint64 gap = i > 0                ? t - list.at(i - 1).first
                : list.size() > 2 ? list.at(2).first - list.at(1).first
                                  : 0;
            const qint64 limit = qMax(2 * gap, firstHoldMs);
            qint64 end = i + 1 < list.size() ? list.at(i + 1).first : t + limit;
            end = qMin(qMin(end, t + limit), now);
            const history::State state = list.at(i).second == resultcodec::Ok ? history::State::Up
                : list.at(i).second == resultcodec::Erreur ? history::State::Down
                                                           : history::State::Unknown;
            append(machine, qMax(t, from), qMin(end, to), state);
            if (i > 0 && list.at(i - 1).second != list.at(i).second)
                machine.lastChange = t;
        }
    }
    out.log.firstLine = firstCheck;
    out.log.lastLine = lastCheck;
    return out;
}

history::Log merged(const history::Log &fromLog, const Spans &fromStore)
{
    if (!fromStore.coveredFrom)
        return fromLog;
    const qint64 cut = *fromStore.coveredFrom;
    history::Log out = fromLog;
    QHash<QPair<QString, QString>, qsizetype> index;
    for (qsizetype i = 0; i < out.machines.size(); ++i) {
        history::MachineLog &machine = out.machines[i];
        index.insert({machine.ip, machine.desc}, i);
        QList<history::Span> before;
        for (const history::Span &span : std::as_const(machine.spans))
            if (span.from < cut)
                before.append({span.from, qMin(span.to, cut), span.state});
        machine.spans = std::move(before);
    }
    for (const history::MachineLog &stored : fromStore.log.machines) {
        const auto it = index.constFind({stored.ip, stored.desc});
        if (it == index.constEnd()) {
            out.machines.append(stored);
            continue;
        }
        history::MachineLog &machine = out.machines[*it];
        machine.spans += stored.spans;
        if (stored.lastChange)
            machine.lastChange = stored.lastChange;
    }
    if (fromStore.log.firstLine && (!out.firstLine || *fromStore.log.firstLine < *out.firstLine))
        out.firstLine = fromStore.log.firstLine;
    if (!out.firstLine || cut < *out.firstLine)
        out.firstLine = cut;
    if (fromStore.log.lastLine && (!out.lastLine || *fromStore.log.lastLine > *out.lastLine))
        out.lastLine = fromStore.log.lastLine;
    return out;
}

QList<Point> series(ResultStore &store, const QString &ip, const QString &desc, qint64 from,
                    qint64 to, MaybeStoreError *error)
{
    QList<Point> points;
    QSqlQuery id(store.database());
    id.prepare(QStringLiteral("SELECT id FROM machines WHERE ip = ? AND description = ?"));
    id.addBindValue(ip);
    id.addBindValue(desc);
    if (!id.exec()) {
        setError(error, store, id.lastError());
        return points;
    }
    if (!id.next())
        return points;
    const qint64 machine = id.value(0).toLongLong();
    id.finish();

    QSqlQuery hours(store.database());
    hours.setForwardOnly(true);
    hours.prepare(QStringLiteral("SELECT hour, figures FROM hours WHERE hour >= ? AND hour < ? ORDER BY hour"));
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

    QSqlQuery checks(store.database());
    checks.setForwardOnly(true);
    checks.prepare(QStringLiteral("SELECT c.time, r.machines, c.results FROM checks c JOIN rosters r "
                                  "ON r.id = c.roster WHERE c.time >= ? AND c.time < ? ORDER BY c.time"));
    checks.addBindValue(from);
    checks.addBindValue(to);
    if (!checks.exec())
        setError(error, store, checks.lastError());
    while (checks.next()) {
        const qsizetype at = resultcodec::unpackIds(checks.value(1).toByteArray()).indexOf(machine);
        if (at < 0)
            continue;
        const QList<resultcodec::Result> results = resultcodec::unpackResults(checks.value(2).toByteArray());
        if (at >= results.size() || results.at(at).state == resultcodec::None)
            continue;
        const resultcodec::Result &r = results.at(at);
        const bool ok = r.state == resultcodec::Ok;
        points.append({checks.value(0).toLongLong(), 0, 1, ok ? 1u : 0u, ok ? r.rttMs : 0,
                       ok ? r.rttMs : 0, ok ? double(r.rttMs) : 0, r.askedAgain});
    }
    return points;
}

}

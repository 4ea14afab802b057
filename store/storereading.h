#pragma once
// What the history window reads from the store: every machine's states over
// a period as spans (the same shape ips.log gives, so one set of rules
// counts availability and outages for both), and one machine's round trips.
#include "monitor/availability.h"
#include "store/resultstore.h"

#include <QList>
#include <optional>

namespace storereading {

struct Spans {
    history::Log log;                // machines in the order first met
    std::optional<qint64> coveredFrom;   // the store's first result, if any
    std::optional<qint64> wholeFrom;     // its first result not folded into an hour
};

// A check's result holds as store/holds.h says, the same whether the check
// is whole or folded into its hour. An hour folded by version 2 of the
// store, which kept figures alone, is drawn as its answered share up, then
// the rest down.
Spans spans(ResultStore &store, qint64 from, qint64 to, qint64 now, MaybeStoreError *error = nullptr);

// The log's spans before the store's first result, and the store's from
// there: machines of the log first, in its order, then the store's others.
// A machine is the same in both by its key; the log's are first copies.
history::Log merged(const history::Log &fromLog, const Spans &fromStore);

// One point of a machine's round trips: a check (span 0) or a folded hour.
struct Point {
    qint64 time = 0;
    qint64 spanMs = 0;
    quint32 checks = 0;     // with a result
    quint32 answered = 0;
    quint32 minMs = 0;
    quint32 maxMs = 0;
    double meanMs = 0;      // the round trip itself, for a check
    bool askedAgain = false;
};
QList<Point> series(ResultStore &store, const monitor::MachineKey &key, qint64 from, qint64 to,
                    MaybeStoreError *error = nullptr);
// How a host name was reached from one check on: the address its lookup
// gave, or why there was none (then, with an address, the last good one
// was probed).
struct LookupChange {
    qint64 time = 0;
    monitor::LookupFailure failure = monitor::LookupFailure::None;
    QString address;
};
// The machine's lookup changes over the period, the one in force at its
// start first. Empty for an address typed as such.
QList<LookupChange> lookups(ResultStore &store, const monitor::MachineKey &key, qint64 from, qint64 to,
                            MaybeStoreError *error = nullptr);

// The same, for the first copy of a line.
inline QList<Point> series(ResultStore &store, const QString &ip, const QString &desc, qint64 from,
                           qint64 to, MaybeStoreError *error = nullptr)
{
    return series(store, monitor::MachineKey{ip, desc, 1}, from, to, error);
}

}

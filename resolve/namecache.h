#pragma once
// What a host name is probed at: its last good address while the answer's
// time to live runs, and through a name server outage for a day after it.
// A name that does not exist is forgotten at once; any other a day after
// its last answer, when it can serve nothing more (a name taken off the
// list, say). Times are the clock's 64-bit monotonic milliseconds: no age
// comes back as new when a 32-bit counter wraps (49.7 days).
#include "core/clock.h"
#include "icmp/probe.h"
#include "resolve/resolver.h"

#include <QHash>
#include <QString>
#include <optional>

class NameCache {
public:
    // An answer is kept at least this long, however short its time to live
    // (and /etc/hosts gives none), and at most a day.
    static constexpr qint64 minimumKeepMs = 30'000;
    static constexpr qint64 maximumKeepMs = 24 * 3600 * 1000;
    // How long the last good address stands in for a lookup that gets no
    // answer: a name server down for the night raises no false alarm, one
    // down for longer does.
    static constexpr qint64 lastGoodForMs = 24 * 3600 * 1000;

    explicit NameCache(Clock &clock) : clock_(clock) {}

    // The address to probe without a lookup: the name's last answer, while
    // it may still be kept.
    std::optional<QString> fresh(const QString &name);

    // What a lookup that just ended leaves to probe: an address (empty when
    // nothing is sent) and why the lookup did not give one afresh.
    struct Target {
        QString address;
        monitor::LookupFailure failure = monitor::LookupFailure::None;
    };
    Target settle(const QString &name, const Lookup &lookup);

    // Drops the names whose last answer is too old to serve as fresh or as
    // last good, whether still asked for or not.
    void forgetStale();
    // How many names are held.
    qsizetype size() const { return entries_.size(); }

private:
    struct Entry {
        QString address;
        qint64 resolvedAt = 0;   // the clock's monotonic milliseconds
        qint64 keepMs = 0;
    };
    // Names compare without regard to case, as DNS does.
    static QString key(const QString &name) { return name.toLower(); }
    static_assert(maximumKeepMs <= lastGoodForMs, "an answer outlives its last good use");

    Clock &clock_;
    QHash<QString, Entry> entries_;
};

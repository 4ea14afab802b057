/*
 * Keeps each name's last found address for a time taken from its TTL: fresh serves it only within
 * that time, settle folds a new lookup in and picks the address to probe, forgetStale drops
 * entries past the last-good window.
 */
#include "resolve/namecache.h"

#include <algorithm>

std::optional<QString> NameCache::fresh(const QString &name)
{
    const auto it = entries_.constFind(key(name));
    if (it == entries_.cend())
        return std::nullopt;
    if (clock_.monotonicMs() - it->resolvedAt >= it->keepMs)
        return std::nullopt;
    return it->address;
}

NameCache::Target NameCache::settle(const QString &name, const Lookup &lookup)
{
    using Failure = monitor::LookupFailure;
    const qint64 now = clock_.monotonicMs();
    switch (lookup.outcome) {
    case Lookup::Outcome::Found: {
        const qint64 ttlMs = qint64(lookup.ttlSeconds) * 1000;
        // A TTL of 300 s keeps 300 000 ms if within bounds; 0 still keeps minimumKeepMs, a huge
        // TTL stops at maximumKeepMs.
        const qint64 keepMs = std::clamp(ttlMs, minimumKeepMs, maximumKeepMs);
        entries_.insert(key(name), Entry{lookup.address, now, keepMs});
        return {lookup.address, Failure::None};
    }
    case Lookup::Outcome::NoSuchName:
        // A definite no drops the old address at once, so nothing is probed.
        entries_.remove(key(name));
        return {QString(), Failure::NoSuchName};
    case Lookup::Outcome::NoAnswer:
        break;
    }
    const auto it = entries_.constFind(key(name));
    // Without an answer, the last good address still serves until lastGoodForMs after its lookup;
    // after that it is dropped.
    if (it != entries_.cend() && now - it->resolvedAt <= lastGoodForMs)
        return {it->address, Failure::NoAnswer};
    entries_.remove(key(name));
    return {QString(), Failure::NoAnswer};
}

void NameCache::forgetStale()
{
    const qint64 now = clock_.monotonicMs();
    for (auto it = entries_.begin(); it != entries_.end();)
        it = now - it->resolvedAt > lastGoodForMs ? entries_.erase(it) : std::next(it);
}

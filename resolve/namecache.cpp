#include "resolve/namecache.h"

#include <algorithm>

std::optional<QString> NameCache::fresh(const QString &name)
{
    const auto it = entries_.constFind(key(name));
    if (it == entries_.cend())
        return std::nullopt;
    // Differences modulo 2^32, like every tick count here.
    if (quint32(clock_.GetTickCount() - it->resolvedAt) >= it->keepMs)
        return std::nullopt;
    return it->address;
}

NameCache::Target NameCache::settle(const QString &name, const Lookup &lookup)
{
    using Failure = ProbeResult::LookupFailure;
    const quint32 now = clock_.GetTickCount();
    switch (lookup.outcome) {
    case Lookup::Outcome::Found: {
        const quint64 ttlMs = quint64(lookup.ttlSeconds) * 1000;
        const auto keepMs = quint32(std::clamp<quint64>(ttlMs, minimumKeepMs, maximumKeepMs));
        entries_.insert(key(name), Entry{lookup.address, now, keepMs});
        return {lookup.address, Failure::None};
    }
    case Lookup::Outcome::NoSuchName:
        entries_.remove(key(name));
        return {QString(), Failure::NoSuchName};
    case Lookup::Outcome::NoAnswer:
        break;
    }
    const auto it = entries_.constFind(key(name));
    if (it != entries_.cend() && quint32(now - it->resolvedAt) <= lastGoodForMs)
        return {it->address, Failure::NoAnswer};
    entries_.remove(key(name));
    return {QString(), Failure::NoAnswer};
}

#pragma once
// A probe that takes host names besides addresses. Addresses go to the
// probe below untouched. A name is looked up (all of a batch's names at
// once, each only once however often it is listed) and handed to the probe
// below as its address as soon as its own lookup is done, so that one slow
// name holds up no other; its result comes back under the name's index with
// the address used. A name with no address to probe gets "erreur" and says
// why, with nothing sent.
#include "core/clock.h"
#include "icmp/probe.h"
#include "resolve/namecache.h"
#include "resolve/resolver.h"

#include <QObject>
#include <QHash>
#include <memory>
#include <vector>

class ResolvingProbe final : public Probe {
public:
    // All three outlive the probe.
    ResolvingProbe(Probe &inner, Resolver &resolver, Clock &clock);

    std::unique_ptr<ProbeBatch> start(const QStringList &addresses, Done done) override;
    std::unique_ptr<ProbeBatch> startAhead(const QStringList &addresses, Done done) override;

private:
    struct Batch;
    class Handle;
    struct Waiter {
        std::weak_ptr<Batch> batch;
        int index = 0;
    };
    std::unique_ptr<ProbeBatch> begin(const QStringList &addresses, Done done, bool ahead);
    void lookedUp(const QString &name, const Lookup &lookup);
    void queue(const std::shared_ptr<Batch> &batch, int index, const QString &address);
    void sendQueued(const std::weak_ptr<Batch> &weak);

    Probe &inner_;
    Resolver &resolver_;
    NameCache cache_;
    QObject context_;   // where queued names are sent from
    // Names being looked up, by their text as typed, and who waits for them.
    QHash<QString, std::vector<Waiter>> waiting_;
    // Held weakly by lookups: one that ends after the probe is gone does nothing.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

// The system's resolver: c-ares on Unix, the system's own on Windows.
std::unique_ptr<Resolver> makeSystemResolver();

// The probe of the window, the manual pings and the agent: the given one,
// with names looked up by the system's resolver.
std::unique_ptr<Probe> withNames(std::unique_ptr<Probe> inner, Clock &clock);

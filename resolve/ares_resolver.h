#pragma once
// The resolver on Unix: c-ares, on a thread of its own. c-ares reads
// /etc/hosts and the system's resolver configuration, asks for IPv4 and
// IPv6 at once, sorts the addresses by RFC 6724 and gives each answer's time
// to live, which the system's getaddrinfo does not. Its sockets are watched
// by that thread's event loop: a lookup never blocks a thread, and reading
// /etc/hosts or /etc/resolv.conf never happens on the caller's. A name
// comes out "no such name" only from a well-formed answer that says so for
// both families (resolve/ares_answer.h). A truncated answer is taken as it
// is when its records read whole, and otherwise retried over TCP on a
// channel of that lookup's own, so that a failing retry costs no other name.
#include "resolve/resolver.h"

#include <QObject>
#include <QThread>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

// How long the resolver waits: its defaults, or shorter for a test.
struct AresTiming {
    int timeoutMs = Resolver::timeoutMs;
    // The configuration (/etc/resolv.conf) is read again after this long,
    // once no lookup is out: a laptop that changes networks gets its new
    // servers.
    qint64 configurationAgeMs = 30'000;
};

class AresResolver final : public Resolver {
public:
    // At most this many lookups are out at once; the others wait their turn,
    // and their time (Resolver::timeoutMs) starts when they are sent.
    // Each is two queries (IPv4 and IPv6), and the answers of one c-ares
    // channel share one socket's receive buffer, which a burst of more than
    // about 64 lookups overflows: they are spread over several channels.
    static constexpr int maximumInFlight = 256;
    static constexpr int channelCount = 4;
    // And they go out at a pace, a few a millisecond after a first burst:
    // hundreds of queries at once overflow the server's own receive buffer
    // (dnsmasq on a router, on this machine), and every query it drops costs
    // a retry 1.5 s later. Four a millisecond still keeps ahead of the
    // probe, which sends one echo a millisecond.
    static constexpr int lookupsPerMs = 4;
    static constexpr int lookupBurst = 16;

    // servers: "address:port,..." to ask instead of the system's
    // configuration (a test's own server); empty for the system's.
    explicit AresResolver(const QString &servers = {}, AresTiming timing = {});
    ~AresResolver() override;

    void lookUp(const QString &name, Done done) override;

private:
    class Worker;
    void post(quint64 id, const Lookup &lookup);
    void deliver();

    QObject receiver_;   // on the caller's thread
    QThread thread_;
    Worker *worker_ = nullptr;   // lives on thread_
    quint64 nextId_ = 1;
    std::unordered_map<quint64, Done> waiting_;
    std::mutex outboxMutex_;
    std::vector<std::pair<quint64, Lookup>> outbox_;
    bool deliveryPending_ = false;
};

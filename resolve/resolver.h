#pragma once
// The name lookup seam: a host name in, its first address in the resolver's
// order out (RFC 6724, as ping picks it), with how long that answer may be
// kept. Lookups run away from the caller's thread; the caller never waits.
#include <QString>
#include <functional>

struct Lookup {
    enum class Outcome {
        Found,        // address and ttlSeconds are set
        NoSuchName,   // the name does not exist, or has no IPv4 or IPv6 address
        NoAnswer,     // time-out, server failure, no server reachable: try again later
    };
    Outcome outcome = Outcome::NoAnswer;
    QString address;          // numeric, as the probe takes it ("192.0.2.7", "2001:db8::7")
    quint32 ttlSeconds = 0;   // from the answer; 0 for an answer that gives none (/etc/hosts)
};

class Resolver {
public:
    using Done = std::function<void(const Lookup &lookup)>;

    // Each lookup takes at most this long before it gives NoAnswer, from
    // when it is sent to the server: lookups that wait in line for room
    // get all of it once their turn comes.
    static constexpr int timeoutMs = 5000;

    virtual ~Resolver() = default;
    // Looks the name up; `done` is called once, from the caller's event loop,
    // never from within lookUp(), and never after the resolver is destroyed.
    virtual void lookUp(const QString &name, Done done) = 0;
};

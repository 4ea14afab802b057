#pragma once
// How c-ares's outcomes are read: which ones say for sure that a name has
// no address, and which only say that nothing is known yet. Only a
// well-formed answer may make a name "not found" (and drop its last good
// address); a malformed, truncated or missing answer never does.
#include "resolve/resolver.h"

#include <QByteArray>

namespace aresanswer {

// What ares_getaddrinfo's status leaves to do. It merges the IPv4 and IPv6
// queries into one status, the last one to end: a malformed IPv4 answer
// followed by an IPv6 "no data" comes out as "no data". So a "no" from it is
// only a reason to ask each family on its own.
enum class Next {
    Found,          // its addresses stand
    NoSuchName,     // a name that cannot even be asked
    NoAnswer,       // time-out, server failure, no server: nothing is known
    AskEachFamily,  // "no such name", "no data" or a malformed answer
};
Next afterAddresses(int status, bool hasAddress);

// One family's answer (ares_search for A or AAAA): its status and the reply
// it came with (null when none came or c-ares keeps it).
enum class Family {
    Addresses,   // at least one address of the family
    NoName,      // NXDOMAIN
    NoAddress,   // a well-formed "no data" (nor any record of the family)
    Unknown,     // anything else: time-out, refusal, malformed or truncated
};
Family familyOf(int status, const unsigned char *reply, int length, bool ipv6);

// Both families together: "no such name" only when neither leaves a doubt.
// With an address in either, the lookup is done again on its own (the
// caller's business); here that is no answer yet.
Lookup::Outcome verdict(Family ipv4, Family ipv6);

}

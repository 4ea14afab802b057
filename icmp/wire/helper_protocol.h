#pragma once
// What sentello-icmp and the process that starts it say to each other over
// the helper's standard input and output: fixed-size records in host byte
// order (both ends are the same build). Every record starts with a word
// that names its kind, so that a stray byte stream is refused at once.
#include "icmp/wire/destination.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace helperwire {

// The helper's file name, beside the program or in its private folder.
inline constexpr const char *programName = "sentello-icmp";

// Exit statuses of the helper.
inline constexpr int exitDone = 0;          // its input closed
inline constexpr int exitMalformed = 2;     // a record it does not know
inline constexpr int exitNoSocket = 3;      // no right to a raw ICMP socket
inline constexpr int exitPrivileges = 4;    // the capability drop failed
inline constexpr int exitBroken = 5;        // its output or the socket failed

// Requests a parent keeps waiting at once: one per millisecond for the
// 2000 ms time-out.
inline constexpr int maxOutstanding = 2000;

// The tags name the records' layout too: a helper left from an older build
// refuses the requests of a newer one, and is refused by it, at once.
inline constexpr std::uint32_t requestTag = 0x32494553;   // "SEI2"
inline constexpr std::uint32_t eventTag = 0x33494553;     // "SEI3"

// One echo request: its sequence number and destination. `family` is 4 or
// 6; an IPv4 address fills the first 4 bytes of `address` (network order)
// and leaves the rest 0; `scopeId` is the interface index of a link-local
// IPv6 address (the parent has turned any interface name into it).
struct Request {
    std::uint32_t tag = requestTag;
    std::uint16_t sequence = 0;
    std::uint8_t family = 4;
    std::uint8_t reserved = 0;   // must be 0
    std::uint32_t scopeId = 0;
    std::uint8_t address[16] = {};
};
static_assert(sizeof(Request) == 28);

enum class Outcome : std::uint8_t {
    Ready = 1,      // first record: the socket is open, no capability is left
    Answered = 2,   // the destination answered within the time-out
    IcmpError = 3,  // an ICMP error about the request (type and code set)
    Silent = 4,     // no answer within the time-out
    Refused = 5,    // not sent: a destination never probed, or the kernel refused it
};

// What became of one request. Time stamps are on the real-time clock in
// nanoseconds: `sentNs` just before the send, `receivedNs` the kernel's
// receive stamp of the answer or error (0 otherwise).
struct Event {
    std::uint32_t tag = eventTag;
    std::uint16_t sequence = 0;
    Outcome outcome = Outcome::Ready;
    std::uint8_t icmpType = 0;
    std::uint8_t icmpCode = 0;
    std::uint8_t reserved[7] = {};
    std::int64_t sentNs = 0;
    std::int64_t receivedNs = 0;
};
static_assert(sizeof(Event) == 32);

// A request record read from bytes, or nothing when it is not one.
inline std::optional<Request> readRequest(const unsigned char *bytes)
{
    Request request;
    std::memcpy(&request, bytes, sizeof request);
    if (request.tag != requestTag || request.reserved != 0 || (request.family != 4 && request.family != 6)
        || (request.family == 4 && request.scopeId != 0))
        return std::nullopt;
    return request;
}

inline Request requestFor(std::uint16_t sequence, const echoaddr::Destination &destination)
{
    Request request;
    request.sequence = sequence;
    request.family = static_cast<std::uint8_t>(destination.family);
    request.scopeId = destination.scopeId;
    std::memcpy(request.address, destination.bytes.data(), sizeof request.address);
    return request;
}

inline echoaddr::Destination destinationOf(const Request &request)
{
    echoaddr::Destination destination;
    destination.family = static_cast<echoaddr::Family>(request.family);
    std::memcpy(destination.bytes.data(), request.address, sizeof request.address);
    destination.scopeId = request.scopeId;
    return destination;
}

inline std::optional<Event> readEvent(const unsigned char *bytes)
{
    Event event;
    std::memcpy(&event, bytes, sizeof event);
    const auto outcome = static_cast<std::uint8_t>(event.outcome);
    if (event.tag != eventTag || outcome < 1 || outcome > 5)
        return std::nullopt;
    return event;
}

// Destinations the helper never sends to (echoaddr::refused): 0.0.0.0, the
// limited broadcast, IPv4 multicast and above; "::", IPv6 multicast, and
// IPv4-mapped addresses (the parent sends those as IPv4).
inline bool refusedDestination(const echoaddr::Destination &destination)
{
    return echoaddr::refused(destination);
}

}

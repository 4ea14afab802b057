#pragma once
// ICMP echo at the byte level: the request every means sends, and the checks
// that decide whether a received packet answers it. No system calls here, so
// that every rule can be tested on crafted bytes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace icmp {

// The fixed parameters of every probe.
inline constexpr int dataSize = 32;
inline constexpr std::uint8_t dataByte = 'A';
inline constexpr int timeToLive = 255;
inline constexpr int timeoutMs = 2000;

// The type numbers of an echo exchange, ICMP's or ICMPv6's: everything the
// checks of both families tell them apart by.
struct Types {
    std::uint8_t echoRequest;
    std::uint8_t echoReply;
    // The types that report a failure to deliver a request. Any of them
    // about our request ends the wait with "erreur" (a redirect does not).
    std::array<std::uint8_t, 4> errors;

    constexpr bool isError(std::uint8_t type) const
    {
        return std::find(errors.begin(), errors.end(), type) != errors.end();
    }
};

inline constexpr std::uint8_t echoReply = 0;
inline constexpr std::uint8_t echoRequest = 8;
// The errors: destination unreachable, source quench, time exceeded,
// parameter problem.
inline constexpr Types types{echoRequest, echoReply, {3, 4, 11, 12}};

inline constexpr std::size_t headerSize = 8;

using Bytes = std::span<const std::uint8_t>;

// The Internet checksum (RFC 1071) of the bytes, as it is stored in a header.
std::uint16_t checksum(Bytes bytes);

// An echo request: type 8, code 0, identifier, sequence number, 32 bytes of
// "A", checksum filled in. Identifier and sequence are in host byte order.
std::vector<std::uint8_t> echoRequestPacket(std::uint16_t identifier, std::uint16_t sequence);

// What one received packet means for the request being waited for.
enum class Verdict { Unrelated, Reply, Error };

// A message read from an ICMP datagram socket (the ICMP header on, no IP
// header), sent by `sender`. The kernel has matched the identifier and the
// checksum; the sender, the sequence number and the echoed data (32 bytes
// of "A") are left to us.
Verdict datagramVerdict(Bytes message, std::uint32_t sender, std::uint32_t destination, std::uint16_t sequence);

// The quoted request carried by an entry of a datagram socket's error queue
// (our own ICMP header as sent), given the ICMP type of the error.
Verdict datagramErrorVerdict(std::uint8_t errorType, Bytes quotedRequest, std::uint16_t sequence);

// A whole IPv4 packet read from a raw ICMP socket, which sees every ICMP
// packet of the host: an echo reply from the destination with our identifier,
// sequence number, a good checksum and our data echoed, or an ICMP error whose quoted header is
// our request to the destination.
Verdict rawVerdict(Bytes packet, std::uint32_t destination, std::uint16_t identifier, std::uint16_t sequence);

// The sequence number a received packet may be about, so that a prober with
// many requests in flight knows which one to hold it against (the verdicts
// above then decide). For a message of a datagram socket, or a request
// quoted by its error queue: the sequence field of that ICMP header. For a
// whole IPv4 packet of a raw socket: the reply's own sequence number, or that
// of the request an ICMP error quotes. Nothing when the bytes are too short
// to hold one or are neither a reply nor an error.
std::optional<std::uint16_t> datagramSequence(Bytes message);
std::optional<std::uint16_t> rawSequence(Bytes packet);

}

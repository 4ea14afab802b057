#pragma once
// ICMPv6 echo at the byte level, beside icmp/wire/packet.h: the same request
// (32 bytes of "A") and the checks that decide whether a received message
// answers it. Both IPv6 sockets hand over the ICMPv6 message alone, without
// the IPv6 header, and the kernel has verified its checksum (it covers a
// pseudo-header with our own address, which only the kernel knows).
#include "icmp/wire/packet.h"

#include <array>

namespace icmp6 {

using icmp::Bytes;
using icmp::Verdict;
using Address = std::array<std::uint8_t, 16>;

inline constexpr std::uint8_t echoRequest = 128;
inline constexpr std::uint8_t echoReply = 129;
// The errors: destination unreachable (any code: no route, administratively
// prohibited (its code 1), address or port unreachable, ...), packet too
// big, time exceeded, parameter problem.
inline constexpr icmp::Types types{echoRequest, echoReply, {1, 2, 3, 4}};

// The IPv6 header an error quotes, and where its ICMPv6 message starts.
inline constexpr std::size_t ipHeaderSize = 40;
inline constexpr std::uint8_t nextHeaderIcmp6 = 58;

// An echo request: type 128, code 0, identifier, sequence number, 32 bytes
// of "A". The checksum is left 0: the kernel fills it in.
std::vector<std::uint8_t> echoRequestPacket(std::uint16_t identifier, std::uint16_t sequence);

// A message read from an ICMPv6 datagram socket, sent by `sender`. The
// kernel has matched the identifier; the sender, the sequence number and the
// echoed data are left to us.
Verdict datagramVerdict(Bytes message, const Address &sender, const Address &destination,
                        std::uint16_t sequence);

// The request quoted by an entry of a datagram socket's error queue, given
// the ICMPv6 type of the error.
Verdict datagramErrorVerdict(std::uint8_t errorType, Bytes quotedRequest, std::uint16_t sequence);

// A message read from a raw ICMPv6 socket, which sees every ICMPv6 message
// of the host: an echo reply from the destination with our identifier,
// sequence number and data, or an error (from anyone: a router) whose quoted
// packet is our request to the destination.
Verdict rawVerdict(Bytes message, const Address &sender, const Address &destination,
                   std::uint16_t identifier, std::uint16_t sequence);

// The sequence number a message of a raw ICMPv6 socket may be about: the
// reply's own, or that of the echo request an error quotes.
std::optional<std::uint16_t> rawSequence(Bytes message);

}

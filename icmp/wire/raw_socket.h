#pragma once
// The second means: a raw ICMP socket, open to root or to an executable given
// cap_net_raw. It sees every ICMP packet that reaches the host, so every field
// of a reply is checked here, the checksum included, and ICMP errors are
// matched on the request they quote.
#include "icmp/wire/socket.h"

#include <cstdint>

namespace rawecho {

// A socket ready for requests of the family, or an invalid handle without
// the right to open one (EPERM: neither root nor CAP_NET_RAW) or without
// IPv6 in the kernel. The kernel's type filter is on: only the types that
// can answer a request come through.
socketecho::UniqueFd open(echoaddr::Family family = echoaddr::Family::IPv4);

// Lets the kernel drop, before they reach the receive buffer, every echo
// reply that does not carry `identifier` (other programs' pings, a flood of
// them included) and every ICMP error that does not quote an echo request
// carrying it (other programs' UDP to closed ports, for one). What passes is
// still checked in full by rawVerdict. False when the kernel refused the
// filter.
bool keepOnlyIdentifier(int fd, std::uint16_t identifier);
// The same for a raw ICMPv6 socket, whose filter sees the ICMPv6 message
// without the IPv6 header: replies with `identifier`, and errors quoting an
// echo request with it.
bool keepOnlyIdentifier6(int fd, std::uint16_t identifier);

// Asks for a receive buffer that holds about `packets` answers; the kernel
// caps it at net.core.rmem_max. False when the kernel refused the size.
bool sizeReceiveBuffer(int fd, int packets);

// Asks for the kernel's receive time stamp of every packet.
bool stampReceives(int fd);

}

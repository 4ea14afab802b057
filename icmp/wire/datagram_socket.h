#pragma once
// The first means: an unprivileged ICMP datagram socket ("ping socket"), one
// for IPv4 and one for ICMPv6. Any user whose group is inside
// net.ipv4.ping_group_range may open either (the one setting rules both
// families). The kernel fills in the identifier and the checksum and hands
// us only replies that carry our identifier; the sender and the sequence
// number are ours to check. ICMP errors about the request come through the
// error queue.
#include "icmp/wire/socket.h"

namespace datagramecho {

// A socket ready for requests of the family, or an invalid handle when this
// user may not open one (EACCES: the group is outside ping_group_range,
// which Debian leaves closed) or the kernel has no IPv6.
socketecho::UniqueFd open(echoaddr::Family family = echoaddr::Family::IPv4);

}

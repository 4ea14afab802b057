#pragma once
// The second means: a raw ICMP socket, open to root or to an executable given
// cap_net_raw. It sees every ICMP packet that reaches the host, so every field
// of a reply is checked here, the checksum included, and ICMP errors are
// matched on the request they quote.
#include "icmp/wire/socket.h"

namespace rawecho {

// A socket ready for one request, or an invalid handle without the right to
// open one (EPERM: neither root nor CAP_NET_RAW).
socketecho::UniqueFd open();

}

#pragma once

// The sockets the program opened at start, before it dropped its
// privileges; the probe takes them over (-1: none). A window process never
// holds a raw socket: that is sentello-icmp's alone.
struct EchoHandles {
    int datagram = -1;    // IPv4
    int datagram6 = -1;   // ICMPv6
};

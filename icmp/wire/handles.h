#pragma once

// The socket the program opened at start, before it dropped its
// privileges; the probe takes it over (-1: none). A window process never
// holds a raw socket: that is sentello-icmp's alone.
struct EchoHandles {
    int datagram = -1;
};

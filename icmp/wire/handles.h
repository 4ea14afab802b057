#pragma once

// Sockets the program opened at start, before it dropped its privileges;
// the probe takes them over (-1: none).
struct EchoHandles {
    int datagram = -1;
    int raw = -1;
};

#pragma once
// When an answer counts: the kernel's receive time stamp decides, for every
// means alike, not the moment anyone got round to reading the packet.
#include <cstdint>
#include <sys/socket.h>

namespace stamps {

// The real-time clock in nanoseconds, the clock of the kernel's stamps.
std::int64_t realTimeNs();

// The kernel's receive stamp carried by a message read with SO_TIMESTAMPNS
// on; the time now for a message that carries none.
std::int64_t receivedNs(msghdr &message);

// Whether an answer stamped `receivedNs` counts for a request sent at
// `sentNs`: stamped within the time-out. The clock set back in between
// makes the difference negative: the answer came, and counts.
bool inTime(std::int64_t sentNs, std::int64_t receivedNs);

// Whole microseconds between the two; 0 when the clock went back, and at
// most the largest 32-bit count (71 minutes, far past any time-out).
std::uint32_t wholeUs(std::int64_t fromNs, std::int64_t toNs);

}

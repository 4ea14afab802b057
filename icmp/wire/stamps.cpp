/*
 * Reads the real-time clock and the kernel's SCM_TIMESTAMPNS stamps as signed nanoseconds, tests
 * them against icmp::timeoutMs and converts spans to clamped whole microseconds.
 */
#include "icmp/wire/stamps.h"

#include "icmp/wire/packet.h"

#include <cstring>
#include <ctime>

namespace stamps {

std::int64_t realTimeNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::int64_t receivedNs(msghdr &message)
{
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec stamp{};
            // memcpy, since CMSG_DATA need not be aligned for timespec.
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            return std::int64_t(stamp.tv_sec) * 1'000'000'000 + stamp.tv_nsec;
        }
    }
    return realTimeNs();
}

bool inTime(std::int64_t sentNs, std::int64_t receivedNs)
{
    // With a timeoutMs of 1000 the limit is 1,000,000,000 ns, inclusive.
    return receivedNs - sentNs <= std::int64_t(icmp::timeoutMs) * 1'000'000;
}

std::uint32_t wholeUs(std::int64_t fromNs, std::int64_t toNs)
{
    if (toNs <= fromNs)
        return 0;
    // Truncates: 1,999 ns gives 1.
    const std::int64_t us = (toNs - fromNs) / 1'000;
    return us > std::int64_t(UINT32_MAX) ? UINT32_MAX : std::uint32_t(us);
}

}

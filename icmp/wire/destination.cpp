/*
 * Builds echo destinations, compares them and decides which are refused. IPv4 addresses are
 * converted between host byte order and the first four bytes of the array. Both refused and
 * unmapped rely on isMapped to spot the ::ffff:0:0/96 prefix, so a mapped address is refused as
 * IPv6 but turned back into IPv4 by unmapped.
 */
#include "icmp/wire/destination.h"

#include <algorithm>

namespace echoaddr {

namespace {

bool isMapped(const Destination &d)
{
    static constexpr std::uint8_t prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return d.family == Family::IPv6 && std::equal(prefix, prefix + 12, d.bytes.begin());
}

}

Destination ipv4(std::uint32_t address)
{
    Destination d;
    d.family = Family::IPv4;
    // Most significant byte first: 0x0A000001 gives bytes 10, 0, 0, 1.
    d.bytes[0] = std::uint8_t(address >> 24);
    d.bytes[1] = std::uint8_t(address >> 16);
    d.bytes[2] = std::uint8_t(address >> 8);
    d.bytes[3] = std::uint8_t(address);
    return d;
}

Destination ipv6(const std::uint8_t (&bytes)[16], std::uint32_t scopeId)
{
    Destination d;
    d.family = Family::IPv6;
    std::copy(bytes, bytes + 16, d.bytes.begin());
    d.scopeId = scopeId;
    return d;
}

std::uint32_t ipv4Of(const Destination &d)
{
    if (d.family != Family::IPv4)
        return 0;
    return std::uint32_t(d.bytes[0]) << 24 | std::uint32_t(d.bytes[1]) << 16
           | std::uint32_t(d.bytes[2]) << 8 | d.bytes[3];
}

bool sameAddress(const Destination &a, const Destination &b)
{
    // scopeId is left out on purpose, so a reply with no zone still matches.
    return a.family == b.family && a.bytes == b.bytes;
}

bool refused(const Destination &d)
{
    if (d.family == Family::IPv4) {
        const std::uint32_t address = ipv4Of(d);
        return address == 0 || address >= 0xE0000000u
               || std::any_of(d.bytes.begin() + 4, d.bytes.end(), [](std::uint8_t b) { return b; });
    }
    if (d.family != Family::IPv6)
        return true;
    const bool unspecified = std::all_of(d.bytes.begin(), d.bytes.end(), [](std::uint8_t b) { return b == 0; });
    return unspecified || d.bytes[0] == 0xFF || isMapped(d);
}

Destination unmapped(const Destination &d)
{
    if (!isMapped(d))
        return d;
    return ipv4(std::uint32_t(d.bytes[12]) << 24 | std::uint32_t(d.bytes[13]) << 16
                | std::uint32_t(d.bytes[14]) << 8 | d.bytes[15]);
}

}

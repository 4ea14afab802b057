#pragma once
// Where one echo request goes: an IPv4 or an IPv6 address, and for a
// link-local IPv6 address the interface it is reached through. Plain bytes,
// so that sentello-icmp receives it as it is and reads no name.
#include <array>
#include <cstdint>

namespace echoaddr {

enum class Family : std::uint8_t { IPv4 = 4, IPv6 = 6 };

struct Destination {
    Family family = Family::IPv4;
    // IPv6: the 16 bytes in network order. IPv4: the first 4, network order.
    std::array<std::uint8_t, 16> bytes{};
    // The interface index of a link-local IPv6 address; 0 otherwise.
    std::uint32_t scopeId = 0;

    bool operator==(const Destination &) const = default;
};

// An IPv4 address given in host byte order.
Destination ipv4(std::uint32_t address);
// An IPv6 address given as its 16 bytes.
Destination ipv6(const std::uint8_t (&bytes)[16], std::uint32_t scopeId = 0);

// The IPv4 address in host byte order (0 for an IPv6 destination).
std::uint32_t ipv4Of(const Destination &destination);

// Whether two addresses are the same, the zone aside: a reply names its
// sender without the zone it was asked through.
bool sameAddress(const Destination &a, const Destination &b);

// Destinations no request is ever sent to. IPv4: 0.0.0.0 (this very host),
// the limited broadcast, multicast and the reserved block above it. IPv6:
// "::" (this very host), multicast (ff00::/8), and the IPv4-mapped block,
// which goes out as IPv4 instead.
bool refused(const Destination &destination);

// "::ffff:a.b.c.d" as the IPv4 address it stands for; any other address as
// it is.
Destination unmapped(const Destination &destination);

}

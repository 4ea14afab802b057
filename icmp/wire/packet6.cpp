#include "icmp/wire/packet6.h"

#include "icmp/wire/packet_checks.h"

#include <algorithm>

namespace icmp6 {

namespace {

using icmp::headerSize;

// The ICMPv6 message an error quotes: after the error's own header, the
// IPv6 header of our request (we send no extension header), then its
// ICMPv6 header. Empty when the quote is cut short or is not ICMPv6.
Bytes quotedMessage(Bytes error)
{
    if (error.size() < headerSize + ipHeaderSize + headerSize)
        return {};
    const Bytes ip = error.subspan(headerSize);
    if ((ip[0] >> 4) != 6 || ip[6] != nextHeaderIcmp6)
        return {};
    return ip.subspan(ipHeaderSize);
}

bool quotesDestination(Bytes error, const Address &destination)
{
    const Bytes quotedDestination = error.subspan(headerSize + 24, 16);
    return std::equal(quotedDestination.begin(), quotedDestination.end(), destination.begin());
}

}

std::vector<std::uint8_t> echoRequestPacket(std::uint16_t identifier, std::uint16_t sequence)
{
    return icmp::checks::echoRequestPacket(types, identifier, sequence);
}

Verdict datagramVerdict(Bytes message, const Address &sender, const Address &destination,
                        std::uint16_t sequence)
{
    return icmp::checks::datagramVerdict(types, message, sender == destination, sequence);
}

Verdict datagramErrorVerdict(std::uint8_t errorType, Bytes quotedRequest, std::uint16_t sequence)
{
    return icmp::checks::datagramErrorVerdict(types, errorType, quotedRequest, sequence);
}

Verdict rawVerdict(Bytes message, const Address &sender, const Address &destination,
                   std::uint16_t identifier, std::uint16_t sequence)
{
    return icmp::checks::rawVerdict(types, message, sender == destination, identifier, sequence, quotedMessage,
                                    [&destination](Bytes error) { return quotesDestination(error, destination); });
}

std::optional<std::uint16_t> rawSequence(Bytes message)
{
    return icmp::checks::rawSequence(types, message, quotedMessage);
}

}

#pragma once
// The checks ICMP and ICMPv6 share, given the family's type numbers; each
// family's file finds the message in what a socket hands over, and the
// request an error quotes, and leaves the rest to these.
#include "icmp/wire/packet.h"

namespace icmp::checks {

inline std::uint16_t read16(Bytes b, std::size_t at) { return std::uint16_t(b[at] << 8 | b[at + 1]); }

// An echo request of the family: code 0, identifier, sequence number, 32
// bytes of "A". The checksum is left 0.
std::vector<std::uint8_t> echoRequestPacket(const Types &types, std::uint16_t identifier, std::uint16_t sequence);

// A reply echoes the data of our request: 32 bytes of "A", no more, no less.
bool carriesOurData(Bytes message);

Verdict datagramVerdict(const Types &types, Bytes message, bool fromDestination, std::uint16_t sequence);
Verdict datagramErrorVerdict(const Types &types, std::uint8_t errorType, Bytes quotedRequest,
                             std::uint16_t sequence);

// The ICMP header of the request an error quotes, at least 8 bytes long;
// empty when the quote is cut short or is not ICMP of the family.
using QuotedRequest = Bytes (*)(Bytes error);

// A message read from a raw socket, sent from the destination or not: a
// reply must carry our identifier, sequence number and data, an error must
// quote our request, and `quotesDestination(error)`, asked only of an error
// whose request was found, must say that request went to the destination.
template <typename QuotesDestination>
Verdict rawVerdict(const Types &types, Bytes message, bool fromDestination, std::uint16_t identifier,
                   std::uint16_t sequence, QuotedRequest quotedRequest, QuotesDestination quotesDestination)
{
    if (message.size() < headerSize)
        return Verdict::Unrelated;
    const std::uint8_t type = message[0];
    if (type == types.echoReply) {
        if (fromDestination && read16(message, 4) == identifier && read16(message, 6) == sequence
            && carriesOurData(message))
            return Verdict::Reply;
        return Verdict::Unrelated;
    }
    if (!types.isError(type))
        return Verdict::Unrelated;
    const Bytes quoted = quotedRequest(message);
    if (quoted.empty() || !quotesDestination(message))
        return Verdict::Unrelated;
    return quoted[0] == types.echoRequest && read16(quoted, 4) == identifier && read16(quoted, 6) == sequence
               ? Verdict::Error
               : Verdict::Unrelated;
}

// The sequence number a message of a raw socket may be about: the reply's
// own, or that of the request an error quotes.
std::optional<std::uint16_t> rawSequence(const Types &types, Bytes message, QuotedRequest quotedRequest);

}

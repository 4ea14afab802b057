#include "icmp/wire/packet6.h"

#include <algorithm>

namespace icmp6 {

namespace {

using icmp::headerSize;

std::uint16_t read16(Bytes b, std::size_t at) { return std::uint16_t(b[at] << 8 | b[at + 1]); }

bool carriesOurData(Bytes message)
{
    return message.size() == headerSize + icmp::dataSize
           && std::all_of(message.begin() + headerSize, message.end(),
                          [](std::uint8_t b) { return b == icmp::dataByte; });
}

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
    std::vector<std::uint8_t> packet(headerSize + icmp::dataSize, icmp::dataByte);
    packet[0] = echoRequest;
    packet[1] = 0;
    packet[2] = packet[3] = 0;
    packet[4] = std::uint8_t(identifier >> 8);
    packet[5] = std::uint8_t(identifier);
    packet[6] = std::uint8_t(sequence >> 8);
    packet[7] = std::uint8_t(sequence);
    return packet;
}

bool isErrorType(std::uint8_t type)
{
    return type == destinationUnreachable || type == packetTooBig || type == timeExceeded
           || type == parameterProblem;
}

Verdict datagramVerdict(Bytes message, const Address &sender, const Address &destination,
                        std::uint16_t sequence)
{
    if (message.size() < headerSize || message[0] != echoReply || sender != destination
        || read16(message, 6) != sequence || !carriesOurData(message))
        return Verdict::Unrelated;
    return Verdict::Reply;
}

Verdict datagramErrorVerdict(std::uint8_t errorType, Bytes quotedRequest, std::uint16_t sequence)
{
    if (!isErrorType(errorType))
        return Verdict::Unrelated;
    if (quotedRequest.size() >= headerSize && read16(quotedRequest, 6) != sequence)
        return Verdict::Unrelated;
    return Verdict::Error;
}

Verdict rawVerdict(Bytes message, const Address &sender, const Address &destination,
                   std::uint16_t identifier, std::uint16_t sequence)
{
    if (message.size() < headerSize)
        return Verdict::Unrelated;
    const std::uint8_t type = message[0];
    if (type == echoReply) {
        if (sender == destination && read16(message, 4) == identifier
            && read16(message, 6) == sequence && carriesOurData(message))
            return Verdict::Reply;
        return Verdict::Unrelated;
    }
    if (!isErrorType(type))
        return Verdict::Unrelated;
    const Bytes quoted = quotedMessage(message);
    if (quoted.empty() || !quotesDestination(message, destination))
        return Verdict::Unrelated;
    return quoted[0] == echoRequest && read16(quoted, 4) == identifier && read16(quoted, 6) == sequence
               ? Verdict::Error
               : Verdict::Unrelated;
}

std::optional<std::uint16_t> rawSequence(Bytes message)
{
    if (message.size() < headerSize)
        return std::nullopt;
    if (message[0] == echoReply)
        return read16(message, 6);
    if (!isErrorType(message[0]))
        return std::nullopt;
    const Bytes quoted = quotedMessage(message);
    if (quoted.empty())
        return std::nullopt;
    return read16(quoted, 6);
}

}

/*
 * Builds an echo request and judges datagram-socket replies and errors, and raw-socket sequence
 * numbers, for either family through the Types it is given. For raw sockets the caller also passes
 * a QuotedRequest function that finds the ICMP header an error quotes.
 */
#include "icmp/wire/packet_checks.h"

#include <algorithm>

namespace icmp::checks {

std::vector<std::uint8_t> echoRequestPacket(const Types &types, std::uint16_t identifier, std::uint16_t sequence)
{
    std::vector<std::uint8_t> packet(headerSize + dataSize, dataByte);
    packet[0] = types.echoRequest;
    packet[1] = 0;
    packet[2] = packet[3] = 0;
    // High byte first, as read16 reads it back: identifier 0x1234 becomes bytes 0x12, 0x34.
    packet[4] = std::uint8_t(identifier >> 8);
    packet[5] = std::uint8_t(identifier);
    packet[6] = std::uint8_t(sequence >> 8);
    packet[7] = std::uint8_t(sequence);
    return packet;
}

bool carriesOurData(Bytes message)
{
    // The exact size is tested before any byte is read, so one byte too many or too few rejects
    // the reply.
    return message.size() == headerSize + dataSize
           && std::all_of(message.begin() + headerSize, message.end(), [](std::uint8_t b) { return b == dataByte; });
}

Verdict datagramVerdict(const Types &types, Bytes message, bool fromDestination, std::uint16_t sequence)
{
    // Every check must pass for Reply; a message from another sender that carries our sequence
    // number stays Unrelated.
    if (message.size() < headerSize || message[0] != types.echoReply || !fromDestination
        || read16(message, 6) != sequence || !carriesOurData(message))
        return Verdict::Unrelated;
    return Verdict::Reply;
}

Verdict datagramErrorVerdict(const Types &types, std::uint8_t errorType, Bytes quotedRequest,
                             std::uint16_t sequence)
{
    if (!types.isError(errorType))
        return Verdict::Unrelated;
    // The kernel queues on this socket only errors about what it sent; the
    // sequence number tells this request from any other.
    if (quotedRequest.size() >= headerSize && read16(quotedRequest, 6) != sequence)
        return Verdict::Unrelated;
    // A quote too short to hold a sequence number still counts as Error.
    return Verdict::Error;
}

std::optional<std::uint16_t> rawSequence(const Types &types, Bytes message, QuotedRequest quotedRequest)
{
    if (message.size() < headerSize)
        return std::nullopt;
    if (message[0] == types.echoReply)
        return read16(message, 6);
    if (!types.isError(message[0]))
        return std::nullopt;
    // Offset 6 below is read only when quotedRequest returns a non-empty header.
    const Bytes quoted = quotedRequest(message);
    if (quoted.empty())
        return std::nullopt;
    return read16(quoted, 6);
}

}

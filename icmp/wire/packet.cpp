#include "icmp/wire/packet.h"

#include "icmp/wire/packet_checks.h"

namespace icmp {

namespace {

using checks::read16;

std::uint32_t read32(Bytes b, std::size_t at)
{
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// An IPv4 header at the start of the bytes: its length, or 0 when it is not
// one, is cut short, or does not carry ICMP.
std::size_t icmpOffset(Bytes packet)
{
    if (packet.size() < 20 || (packet[0] >> 4) != 4)
        return 0;
    const std::size_t length = std::size_t(packet[0] & 0x0F) * 4;
    if (length < 20 || packet.size() < length)
        return 0;
    constexpr std::uint8_t protocolIcmp = 1;
    return packet[9] == protocolIcmp ? length : 0;
}

// An error quotes the IP header of our request and its first 8 bytes: the
// ICMP header.
Bytes quotedRequest(Bytes error)
{
    const Bytes inner = error.subspan(headerSize);
    const std::size_t offset = icmpOffset(inner);
    if (offset == 0 || inner.size() < offset + headerSize)
        return {};
    return inner.subspan(offset);
}

}

std::uint16_t checksum(Bytes bytes)
{
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2)
        sum += read16(bytes, i);
    if (i < bytes.size())
        sum += std::uint32_t(bytes[i]) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return std::uint16_t(~sum);
}

std::vector<std::uint8_t> echoRequestPacket(std::uint16_t identifier, std::uint16_t sequence)
{
    std::vector<std::uint8_t> packet = checks::echoRequestPacket(types, identifier, sequence);
    const std::uint16_t sum = checksum(packet);
    packet[2] = std::uint8_t(sum >> 8);
    packet[3] = std::uint8_t(sum);
    return packet;
}

Verdict datagramVerdict(Bytes message, std::uint32_t sender, std::uint32_t destination, std::uint16_t sequence)
{
    return checks::datagramVerdict(types, message, sender == destination, sequence);
}

Verdict datagramErrorVerdict(std::uint8_t errorType, Bytes quotedRequest, std::uint16_t sequence)
{
    return checks::datagramErrorVerdict(types, errorType, quotedRequest, sequence);
}

Verdict rawVerdict(Bytes packet, std::uint32_t destination, std::uint16_t identifier, std::uint16_t sequence)
{
    const std::size_t offset = icmpOffset(packet);
    if (offset == 0)
        return Verdict::Unrelated;
    // The IP total length bounds the message; a raw socket may hand us padding.
    std::size_t end = read16(packet, 2);
    if (end < offset || end > packet.size())
        end = packet.size();
    const Bytes message = packet.subspan(offset, end - offset);
    if (message.size() < headerSize || checksum(message) != 0)
        return Verdict::Unrelated;
    // Once the request is found, the IP header before it is whole.
    const auto quotesDestination = [destination](Bytes error) {
        return read32(error, headerSize + 16) == destination;
    };
    return checks::rawVerdict(types, message, read32(packet, 12) == destination, identifier, sequence,
                              quotedRequest, quotesDestination);
}

std::optional<std::uint16_t> datagramSequence(Bytes message)
{
    if (message.size() < headerSize)
        return std::nullopt;
    return read16(message, 6);
}

std::optional<std::uint16_t> rawSequence(Bytes packet)
{
    const std::size_t offset = icmpOffset(packet);
    if (offset == 0)
        return std::nullopt;
    return checks::rawSequence(types, packet.subspan(offset), quotedRequest);
}

}

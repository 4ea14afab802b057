#include "icmp/wire/packet.h"

namespace icmp {

namespace {

std::uint16_t read16(Bytes b, std::size_t at) { return std::uint16_t(b[at] << 8 | b[at + 1]); }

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

// A reply echoes the data of our request: 32 bytes of "A", no more, no less.
bool carriesOurData(Bytes message)
{
    if (message.size() != headerSize + dataSize)
        return false;
    for (std::size_t i = headerSize; i < message.size(); ++i)
        if (message[i] != dataByte)
            return false;
    return true;
}

bool isOurRequest(Bytes header, std::uint16_t identifier, std::uint16_t sequence)
{
    return header.size() >= headerSize && header[0] == echoRequest
           && read16(header, 4) == identifier && read16(header, 6) == sequence;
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
    std::vector<std::uint8_t> packet(headerSize + dataSize, dataByte);
    packet[0] = echoRequest;
    packet[1] = 0;
    packet[2] = packet[3] = 0;
    packet[4] = std::uint8_t(identifier >> 8);
    packet[5] = std::uint8_t(identifier);
    packet[6] = std::uint8_t(sequence >> 8);
    packet[7] = std::uint8_t(sequence);
    const std::uint16_t sum = checksum(packet);
    packet[2] = std::uint8_t(sum >> 8);
    packet[3] = std::uint8_t(sum);
    return packet;
}

bool isErrorType(std::uint8_t type)
{
    return type == destinationUnreachable || type == sourceQuench || type == timeExceeded
           || type == parameterProblem;
}

Verdict datagramVerdict(Bytes message, std::uint32_t sender, std::uint32_t destination, std::uint16_t sequence)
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
    // The kernel queues on this socket only errors about what it sent; the
    // sequence number tells this request from any other.
    if (quotedRequest.size() >= headerSize && read16(quotedRequest, 6) != sequence)
        return Verdict::Unrelated;
    return Verdict::Error;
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

    const std::uint32_t source = read32(packet, 12);
    const std::uint8_t type = message[0];
    if (type == echoReply) {
        if (source == destination && read16(message, 4) == identifier
            && read16(message, 6) == sequence && carriesOurData(message))
            return Verdict::Reply;
        return Verdict::Unrelated;
    }
    if (!isErrorType(type))
        return Verdict::Unrelated;
    // The error quotes the IP header of our request and its first 8 bytes.
    const Bytes inner = message.subspan(headerSize);
    const std::size_t innerOffset = icmpOffset(inner);
    if (innerOffset == 0 || read32(inner, 16) != destination)
        return Verdict::Unrelated;
    return isOurRequest(inner.subspan(innerOffset), identifier, sequence) ? Verdict::Error
                                                                         : Verdict::Unrelated;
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
    if (offset == 0 || packet.size() < offset + headerSize)
        return std::nullopt;
    const Bytes message = packet.subspan(offset);
    if (message[0] == echoReply)
        return read16(message, 6);
    if (!isErrorType(message[0]))
        return std::nullopt;
    const Bytes inner = message.subspan(headerSize);
    const std::size_t innerOffset = icmpOffset(inner);
    if (innerOffset == 0 || inner.size() < innerOffset + headerSize)
        return std::nullopt;
    return read16(inner, innerOffset + 6);
}

}

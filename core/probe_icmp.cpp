/*
 * Builds the ICMP echo request this program sends and judges the bytes that come back, as a Reply
 * to that request, an Error about it, or Unrelated. The datagram checks see the ICMP message
 * alone, since the kernel strips the IP header and sets the identifier itself, so they match the
 * sender and sequence only. The raw checks start from a full IPv4 packet and match the source,
 * identifier and sequence, looking inside error messages at the request they quote. The sequence
 * readers pull the number out without matching it.
 */
#include "core/probe_icmp.h"

namespace icmp {

namespace {

// Big-endian, as on the wire: bytes 0x12 0x34 give 0x1234; the caller must have checked that both
// bytes exist.
quint16 read16(Bytes b, std::size_t at) { return quint16(b[at] << 8 | b[at + 1]); }

quint32 read32(Bytes b, std::size_t at)
{
    return quint32(b[at]) << 24 | quint32(b[at + 1]) << 16 | quint32(b[at + 2]) << 8 | b[at + 3];
}

// An IPv4 header at the start of the bytes: its length, or 0 when it is not
// one, is cut short, or does not carry ICMP.
std::size_t icmpOffset(Bytes packet)
{
    if (packet.size() < 20 || (packet[0] >> 4) != 4)
        return 0;
    // The low nibble counts 32-bit words: a first byte of 0x45 gives 5 * 4 = 20 bytes, 0x46 gives
    // 24 with options.
    const std::size_t length = std::size_t(packet[0] & 0x0F) * 4;
    if (length < 20 || packet.size() < length)
        return 0;
    constexpr quint8 protocolIcmp = 1;
    return packet[9] == protocolIcmp ? length : 0;
}

bool isOurRequest(Bytes header, quint16 identifier, quint16 sequence)
{
    // Bytes 4 and 6 hold the identifier and the sequence, in the same places as in the echo reply.
    return header.size() >= headerSize && header[0] == echoRequest
           && read16(header, 4) == identifier && read16(header, 6) == sequence;
}

}

quint16 checksum(Bytes bytes)
{
    // One's complement sum of big-endian 16-bit words, with carries folded back: 0x1_0002 becomes
    // 0x0003 and is returned as 0xFFFC. An odd last byte counts as the high byte of a zero-padded
    // word. Summed over a message whose checksum field is right, the result is 0, which rawVerdict
    // tests.
    quint32 sum = 0;
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2)
        sum += read16(bytes, i);
    if (i < bytes.size())
        sum += quint32(bytes[i]) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

std::vector<quint8> echoRequestPacket(quint16 identifier, quint16 sequence)
{
    std::vector<quint8> packet(headerSize + dataSize, dataByte);
    packet[0] = echoRequest;
    packet[1] = 0;
    // The checksum field is part of the summed bytes, so it must be zero while the sum is taken.
    packet[2] = packet[3] = 0;
    packet[4] = quint8(identifier >> 8);
    packet[5] = quint8(identifier);
    packet[6] = quint8(sequence >> 8);
    packet[7] = quint8(sequence);
    const quint16 sum = checksum(packet);
    packet[2] = quint8(sum >> 8);
    packet[3] = quint8(sum);
    return packet;
}

bool isErrorType(quint8 type)
{
    return type == destinationUnreachable || type == sourceQuench || type == timeExceeded
           || type == parameterProblem;
}

Verdict datagramVerdict(Bytes message, quint32 sender, quint32 destination, quint16 sequence)
{
    // The identifier is not compared, because the kernel writes its own and only hands this socket
    // answers to it.
    if (message.size() < headerSize || message[0] != echoReply || sender != destination
        || read16(message, 6) != sequence)
        return Verdict::Unrelated;
    return Verdict::Reply;
}

Verdict datagramErrorVerdict(quint8 errorType, Bytes quotedRequest, quint16 sequence)
{
    if (!isErrorType(errorType))
        return Verdict::Unrelated;
    // The kernel queues on this socket only errors about what it sent; the
    // sequence number tells this request from any other.
    if (quotedRequest.size() >= headerSize && read16(quotedRequest, 6) != sequence)
        return Verdict::Unrelated;
    return Verdict::Error;
}

Verdict rawVerdict(Bytes packet, quint32 destination, quint16 identifier, quint16 sequence)
{
    const std::size_t offset = icmpOffset(packet);
    if (offset == 0)
        return Verdict::Unrelated;
    // The IP total length bounds the message; a raw socket may hand us padding.
    std::size_t end = read16(packet, 2);
    // A total length of 84 with 100 bytes read ends the message at 84; a length below the header
    // or beyond what was read falls back to the bytes read.
    if (end < offset || end > packet.size())
        end = packet.size();
    const Bytes message = packet.subspan(offset, end - offset);
    if (message.size() < headerSize || checksum(message) != 0)
        return Verdict::Unrelated;

    const quint32 source = read32(packet, 12);
    const quint8 type = message[0];
    if (type == echoReply) {
        if (source == destination && read16(message, 4) == identifier
            && read16(message, 6) == sequence)
            return Verdict::Reply;
        return Verdict::Unrelated;
    }
    if (!isErrorType(type))
        return Verdict::Unrelated;
    // The error quotes the IP header of our request and its first 8 bytes.
    const Bytes inner = message.subspan(headerSize);
    const std::size_t innerOffset = icmpOffset(inner);
    // Offset 16 of the quoted IP header is the destination of the request it quotes, so an error
    // about a request to another host is set aside.
    if (innerOffset == 0 || read32(inner, 16) != destination)
        return Verdict::Unrelated;
    return isOurRequest(inner.subspan(innerOffset), identifier, sequence) ? Verdict::Error
                                                                         : Verdict::Unrelated;
}

std::optional<quint16> datagramSequence(Bytes message)
{
    if (message.size() < headerSize)
        return std::nullopt;
    return read16(message, 6);
}

std::optional<quint16> rawSequence(Bytes packet)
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
    // Reading the sequence at innerOffset + 6 needs a whole quoted ICMP header, which this size
    // check guarantees.
    if (innerOffset == 0 || inner.size() < innerOffset + headerSize)
        return std::nullopt;
    return read16(inner, innerOffset + 6);
}

}

// The reply filter on any bytes, as a raw socket and a datagram socket hand
// them over. The first ten bytes choose destination, identifier and sequence
// number; the rest is the packet.
#include "icmp/wire/packet.h"

#include <QtGlobal>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 10)
        return 0;
    const quint32 destination = quint32(data[0]) << 24 | quint32(data[1]) << 16 | quint32(data[2]) << 8 | data[3];
    const quint16 identifier = quint16(data[4] << 8 | data[5]);
    const quint16 sequence = quint16(data[6] << 8 | data[7]);
    const quint8 errorType = data[8];
    const quint32 sender = data[9] % 2 ? destination : destination ^ 1u;
    const icmp::Bytes packet(data + 10, size - 10);

    (void)icmp::rawVerdict(packet, destination, identifier, sequence);
    const icmp::Verdict fromDatagram = icmp::datagramVerdict(packet, sender, destination, sequence);
    // A reply counts only from the machine that was asked.
    if (fromDatagram == icmp::Verdict::Reply && sender != destination)
        std::abort();
    (void)icmp::datagramErrorVerdict(errorType, packet, sequence);

    // Our own request to the destination is never taken for its answer.
    const std::vector<quint8> request = icmp::echoRequestPacket(identifier, sequence);
    if (icmp::datagramVerdict(request, destination, destination, sequence) == icmp::Verdict::Reply)
        std::abort();
    return 0;
}

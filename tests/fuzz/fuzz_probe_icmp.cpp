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
    const std::uint32_t destination = std::uint32_t(data[0]) << 24 | std::uint32_t(data[1]) << 16 | std::uint32_t(data[2]) << 8 | data[3];
    const std::uint16_t identifier = std::uint16_t(data[4] << 8 | data[5]);
    const std::uint16_t sequence = std::uint16_t(data[6] << 8 | data[7]);
    const std::uint8_t errorType = data[8];
    const std::uint32_t sender = data[9] % 2 ? destination : destination ^ 1u;
    const icmp::Bytes packet(data + 10, size - 10);

    (void)icmp::rawVerdict(packet, destination, identifier, sequence);
    const icmp::Verdict fromDatagram = icmp::datagramVerdict(packet, sender, destination, sequence);
    // A reply counts only from the machine that was asked.
    if (fromDatagram == icmp::Verdict::Reply && sender != destination)
        std::abort();
    (void)icmp::datagramErrorVerdict(errorType, packet, sequence);

    // Our own request to the destination is never taken for its answer.
    const std::vector<std::uint8_t> request = icmp::echoRequestPacket(identifier, sequence);
    if (icmp::datagramVerdict(request, destination, destination, sequence) == icmp::Verdict::Reply)
        std::abort();
    return 0;
}

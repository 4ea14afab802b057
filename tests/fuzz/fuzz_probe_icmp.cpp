// The reply filter on any bytes, as a raw socket and a datagram socket hand
// them over. The first ten bytes choose destination, identifier and sequence
// number; the rest is the packet. The same bytes go through the ICMPv6
// checks, the destination's four bytes ending a documentation address.
#include "icmp/wire/packet.h"
#include "icmp/wire/packet6.h"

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

    icmp6::Address destination6{0x20, 0x01, 0x0d, 0xb8};
    for (int i = 0; i < 4; ++i)
        destination6[12 + i] = data[i];
    icmp6::Address sender6 = destination6;
    if (data[9] % 2 == 0)
        sender6[15] ^= 1u;
    (void)icmp6::rawVerdict(packet, sender6, destination6, identifier, sequence);
    (void)icmp6::rawSequence(packet);
    if (icmp6::datagramVerdict(packet, sender6, destination6, sequence) == icmp::Verdict::Reply
        && sender6 != destination6)
        std::abort();
    (void)icmp6::datagramErrorVerdict(errorType, packet, sequence);
    const std::vector<std::uint8_t> request6 = icmp6::echoRequestPacket(identifier, sequence);
    if (icmp6::rawVerdict(request6, destination6, destination6, identifier, sequence) != icmp::Verdict::Unrelated)
        std::abort();

    // Our own request to the destination is never taken for its answer.
    const std::vector<std::uint8_t> request = icmp::echoRequestPacket(identifier, sequence);
    if (icmp::datagramVerdict(request, destination, destination, sequence) == icmp::Verdict::Reply)
        std::abort();
    return 0;
}

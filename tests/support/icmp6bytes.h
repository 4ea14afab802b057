#pragma once
// ICMPv6 messages crafted byte by byte, as both IPv6 sockets hand them over
// (no IPv6 header around them): replies, and errors quoting our request in
// its IPv6 packet, between documentation addresses.
#include "icmp/wire/packet6.h"
#include "tests/support/icmpbytes.h"

namespace icmp6bytes {

using icmpbytes::Bytes;
using icmpbytes::ourId;
using icmpbytes::ourSeq;
using icmpbytes::put16;
using Address = icmp6::Address;

inline constexpr Address target{0x20, 0x01, 0x0d, 0xb8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
inline constexpr Address us{0x20, 0x01, 0x0d, 0xb8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
inline constexpr Address elsewhere{0x20, 0x01, 0x0d, 0xb8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3};
inline constexpr Address router{0x20, 0x01, 0x0d, 0xb8, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

// An ICMPv6 message; its checksum is the kernel's to check and stays 0.
inline Bytes message(quint8 type, quint8 code, quint16 id, quint16 seq, const Bytes &body)
{
    Bytes m(8, 0);
    m[0] = type;
    m[1] = code;
    put16(m, 4, id);
    put16(m, 6, seq);
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

// An IPv6 packet carrying `payload` with the given next header.
inline Bytes ipPacket(const Address &source, const Address &destination, const Bytes &payload,
                      quint8 nextHeader = icmp6::nextHeaderIcmp6)
{
    Bytes p(40, 0);
    p[0] = 0x60;
    put16(p, 4, quint16(payload.size()));
    p[6] = nextHeader;
    p[7] = 255;
    std::copy(source.begin(), source.end(), p.begin() + 8);
    std::copy(destination.begin(), destination.end(), p.begin() + 24);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

inline Bytes reply(quint16 id = ourId, quint16 seq = ourSeq)
{
    return message(icmp6::echoReply, 0, id, seq, Bytes(32, 'A'));
}

// Our request as it left: what an ICMPv6 error quotes.
inline Bytes request(const Address &destination = target, quint16 id = ourId, quint16 seq = ourSeq)
{
    return ipPacket(us, destination, icmp6::echoRequestPacket(id, seq));
}

inline Bytes error(quint8 type, const Bytes &quoted, quint8 code = 0)
{
    return message(type, code, 0, 0, quoted);
}

}

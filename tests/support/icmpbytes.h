#pragma once
// ICMP packets crafted byte by byte for the tests of what a raw socket is
// handed: replies, requests and errors, in IPv4 packets with or without IP
// options, between two documentation addresses.
#include "icmp/wire/packet.h"

#include <QtGlobal>
#include <vector>

namespace icmpbytes {

using Bytes = std::vector<quint8>;

inline constexpr quint32 target = 0xC0000202;    // 192.0.2.2
inline constexpr quint32 us = 0xC0000201;        // 192.0.2.1
inline constexpr quint32 elsewhere = 0xC0000203; // 192.0.2.3
inline constexpr quint32 router = 0xC6336401;    // 198.51.100.1
inline constexpr quint16 ourId = 0x1234;
inline constexpr quint16 ourSeq = 0xBEEF;

inline void put16(Bytes &b, std::size_t at, quint16 v)
{
    b[at] = quint8(v >> 8);
    b[at + 1] = quint8(v);
}

inline void put32(Bytes &b, std::size_t at, quint32 v)
{
    put16(b, at, quint16(v >> 16));
    put16(b, at + 2, quint16(v));
}

// An ICMP message with a good checksum.
inline Bytes message(quint8 type, quint8 code, quint16 id, quint16 seq, const Bytes &body)
{
    Bytes m(8, 0);
    m[0] = type;
    m[1] = code;
    put16(m, 4, id);
    put16(m, 6, seq);
    m.insert(m.end(), body.begin(), body.end());
    put16(m, 2, icmp::checksum(m));
    return m;
}

// An IPv4 packet carrying `payload`; `options` words of IP options.
inline Bytes ipPacket(quint32 source, quint32 destination, const Bytes &payload, int options = 0,
                      quint8 protocol = 1)
{
    const std::size_t header = 20 + 4 * std::size_t(options);
    Bytes p(header, 0);
    p[0] = quint8(0x40 | (header / 4));
    put16(p, 2, quint16(header + payload.size()));
    p[8] = 64;
    p[9] = protocol;
    put32(p, 12, source);
    put32(p, 16, destination);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

inline Bytes data() { return Bytes(32, 'A'); }

inline Bytes reply(quint16 id = ourId, quint16 seq = ourSeq) { return message(0, 0, id, seq, data()); }

// Our request as it left: what an ICMP error quotes.
inline Bytes request(quint32 destination = target, quint16 id = ourId, quint16 seq = ourSeq, int options = 0)
{
    return ipPacket(us, destination, icmp::echoRequestPacket(id, seq), options);
}

inline Bytes error(quint8 type, const Bytes &quoted) { return message(type, 1, 0, 0, quoted); }

}

#include "icmp/wire/raw_socket.h"

#include "icmp/wire/packet.h"
#include "icmp/wire/packet6.h"

#include <netinet/in.h>
#include <sys/socket.h>
#ifdef __linux__
#include <linux/filter.h>
#include <linux/icmp.h>
#endif
#include <netinet/icmp6.h>

#include <vector>

namespace rawecho {

namespace {

// Lets through only the types that can answer a request, so that other
// traffic (other programs' pings) does not wake us up. Linux only; elsewhere
// everything comes through and is sorted by the checks.
bool keepAnswerTypesOnly(int fd)
{
#ifdef __linux__
    std::uint32_t pass = 1u << icmp::types.echoReply;
    for (const std::uint8_t type : icmp::types.errors)
        pass |= 1u << type;
    icmp_filter filter{};
    filter.data = ~pass;
    return ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) == 0;
#else
    (void)fd;
    return true;
#endif
}

bool keepAnswerTypesOnly6(int fd)
{
    icmp6_filter filter;
    ICMP6_FILTER_SETBLOCKALL(&filter);
    ICMP6_FILTER_SETPASS(icmp6::types.echoReply, &filter);
    for (const std::uint8_t type : icmp6::types.errors)
        ICMP6_FILTER_SETPASS(type, &filter);
    return ::setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter) == 0;
}

#ifdef __linux__
// What sets a family's identifier filter apart: where its loads count from,
// and how it reaches the ICMP header an error quotes.
struct FilterShape {
    std::vector<sock_filter> findHeader;         // run first: loads then read the ICMP header at 0
    std::uint16_t mode;                          // loads count from X (BPF_IND) or from the start (BPF_ABS)
    std::uint32_t quotedProtocolAt;              // the quoted IP header's protocol (next header) field
    std::uint32_t quotedProtocol;                // ICMP of the family
    std::vector<sock_filter> skipQuotedHeader;   // run before the quoted ICMP header is read
    std::uint32_t quotedIcmp;                    // where that header starts then
};

// The ICMP type decides. A reply passes only with our identifier (a 16-bit
// load is in network order, as we wrote it). An error passes only when it
// quotes an echo request with our identifier: every closed port of the host
// answers UDP with one, and those must not fill the buffer our replies
// need. A load past the end drops the packet.
bool attachIdentifierFilter(int fd, const icmp::Types &types, std::uint16_t identifier, const FilterShape &shape)
{
    const auto load = [&shape](std::uint16_t size, std::uint32_t at) {
        return sock_filter BPF_STMT(BPF_LD | size | shape.mode, at);
    };
    const auto jumpIf = [](std::uint32_t value, std::size_t whenEqual, std::size_t otherwise) {
        return sock_filter BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, std::uint8_t(whenEqual), std::uint8_t(otherwise));
    };
    const std::size_t errors = types.errors.size();
    const std::size_t skip = shape.skipQuotedHeader.size();
    // From a reply's identifier to the pass at the end: past the error
    // types, their drop, the quoted packet's checks and the request's.
    const std::size_t toPass = errors + 1 + 2 + skip + 4;

    std::vector<sock_filter> code = shape.findHeader;
    code.insert(code.end(), {
        load(BPF_B, 0),
        jumpIf(types.echoReply, 0, 2),
        load(BPF_H, 4),
        jumpIf(identifier, toPass, toPass + 1),
    });
    for (std::size_t i = 0; i < errors; ++i)
        code.push_back(jumpIf(types.errors[i], errors - i, 0));
    code.push_back(BPF_STMT(BPF_RET | BPF_K, 0));
    // The quoted packet is ICMP (else to the drop at the end)...
    code.push_back(load(BPF_B, shape.quotedProtocolAt));
    code.push_back(jumpIf(shape.quotedProtocol, 0, skip + 5));
    code.insert(code.end(), shape.skipQuotedHeader.begin(), shape.skipQuotedHeader.end());
    // ...and its ICMP header is an echo request with our identifier.
    code.insert(code.end(), {
        load(BPF_B, shape.quotedIcmp),
        jumpIf(types.echoRequest, 0, 3),
        load(BPF_H, shape.quotedIcmp + 4),
        jumpIf(identifier, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0xFFFF),
        BPF_STMT(BPF_RET | BPF_K, 0),
    });
    const sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    return ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}
#endif

}

socketecho::UniqueFd open(echoaddr::Family family)
{
    socketecho::UniqueFd socket = socketecho::openIcmpSocket(SOCK_RAW, family);
    // A kernel that refuses the type filter would hand us every ICMP packet
    // of the host: no socket rather than one that crowds.
    const bool v6 = family == echoaddr::Family::IPv6;
    if (socket && !(v6 ? keepAnswerTypesOnly6(socket.get()) : keepAnswerTypesOnly(socket.get())))
        return {};
    return socket;
}

}

namespace rawecho {

bool keepOnlyIdentifier(int fd, std::uint16_t identifier)
{
#ifdef __linux__
    // A raw socket's filter sees the whole IPv4 packet: X takes the header
    // length, and loads count from it. The quoted header's length is worked
    // out in A, since the length load (MSH) reads at a fixed offset only.
    constexpr std::uint32_t quoted = icmp::headerSize;   // the quoted IP header, from X
    constexpr std::uint32_t protocolIcmp = 1;
    return attachIdentifierFilter(fd, icmp::types, identifier,
                                  {.findHeader = {BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0)},
                                   .mode = BPF_IND,
                                   .quotedProtocolAt = quoted + 9,
                                   .quotedProtocol = protocolIcmp,
                                   // X moves past the quoted IP header, options included.
                                   .skipQuotedHeader = {BPF_STMT(BPF_LD | BPF_B | BPF_IND, quoted),
                                                        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0x0F),
                                                        BPF_STMT(BPF_ALU | BPF_LSH | BPF_K, 2),
                                                        BPF_STMT(BPF_ALU | BPF_ADD | BPF_X, 0),
                                                        BPF_STMT(BPF_MISC | BPF_TAX, 0)},
                                   .quotedIcmp = quoted});
#else
    (void)fd;
    (void)identifier;
    return true;
#endif
}

bool keepOnlyIdentifier6(int fd, std::uint16_t identifier)
{
#ifdef __linux__
    // Offsets count from the ICMPv6 header. An error quotes the IPv6 header
    // of our request (40 bytes: we send no extension header), then its
    // ICMPv6 header.
    constexpr std::uint32_t quotedIp = icmp::headerSize;
    return attachIdentifierFilter(fd, icmp6::types, identifier,
                                  {.findHeader = {},
                                   .mode = BPF_ABS,
                                   .quotedProtocolAt = quotedIp + 6,
                                   .quotedProtocol = icmp6::nextHeaderIcmp6,
                                   .skipQuotedHeader = {},
                                   .quotedIcmp = quotedIp + icmp6::ipHeaderSize});
#else
    (void)fd;
    (void)identifier;
    return true;
#endif
}

bool sizeReceiveBuffer(int fd, int packets)
{
    // A queued reply costs about a kilobyte of buffer (the packet and the
    // kernel's bookkeeping); the kernel doubles what it is given.
    const int bytes = packets * 1024 / 2;
    return ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

bool stampReceives(int fd)
{
    const int on = 1;
    return ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
}

}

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

namespace rawecho {

namespace {

// Lets through only the types that can answer a request, so that other
// traffic (other programs' pings) does not wake us up. Linux only; elsewhere
// everything comes through and is sorted by the checks.
bool keepAnswerTypesOnly(int fd)
{
#ifdef __linux__
    icmp_filter filter{};
    filter.data = ~((1u << icmp::echoReply) | (1u << icmp::destinationUnreachable)
                    | (1u << icmp::sourceQuench) | (1u << icmp::timeExceeded)
                    | (1u << icmp::parameterProblem));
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
    for (const std::uint8_t type : {icmp6::echoReply, icmp6::destinationUnreachable, icmp6::packetTooBig,
                                    icmp6::timeExceeded, icmp6::parameterProblem})
        ICMP6_FILTER_SETPASS(type, &filter);
    return ::setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter) == 0;
}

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
    // length, then the ICMP type decides. A reply passes only with our
    // identifier (a 16-bit load is in network order, as we wrote it). An
    // error passes only when it quotes an echo request with our identifier:
    // every closed port of the host answers UDP with one, and those must not
    // fill the buffer our replies need. The quoted header's length is worked
    // out in A, since the length load (MSH) reads at a fixed offset only.
    constexpr std::uint32_t quoted = icmp::headerSize;   // the quoted IP header, from X
    constexpr std::uint32_t protocolIcmp = 1;
    sock_filter code[] = {
        /*  0 */ BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),
        /*  1 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),
        /*  2 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp::echoReply, 0, 2),
        /*  3 */ BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),
        /*  4 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identifier, 16, 17),
        /*  5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp::destinationUnreachable, 4, 0),
        /*  6 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp::sourceQuench, 3, 0),
        /*  7 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp::timeExceeded, 2, 0),
        /*  8 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp::parameterProblem, 1, 0),
        /*  9 */ BPF_STMT(BPF_RET | BPF_K, 0),
        // The quoted packet is ICMP...
        /* 10 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, quoted + 9),
        /* 11 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, protocolIcmp, 0, 10),
        // ...X moves past its IP header, options included...
        /* 12 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, quoted),
        /* 13 */ BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0x0F),
        /* 14 */ BPF_STMT(BPF_ALU | BPF_LSH | BPF_K, 2),
        /* 15 */ BPF_STMT(BPF_ALU | BPF_ADD | BPF_X, 0),
        /* 16 */ BPF_STMT(BPF_MISC | BPF_TAX, 0),
        // ...and its ICMP header is an echo request with our identifier.
        /* 17 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, quoted),
        /* 18 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp::echoRequest, 0, 3),
        /* 19 */ BPF_STMT(BPF_LD | BPF_H | BPF_IND, quoted + 4),
        /* 20 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identifier, 0, 1),
        /* 21 */ BPF_STMT(BPF_RET | BPF_K, 0xFFFF),
        /* 22 */ BPF_STMT(BPF_RET | BPF_K, 0),
    };
    const sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    return ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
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
    // ICMPv6 header. A load past the end drops the message.
    constexpr std::uint32_t quotedIp = icmp::headerSize;
    constexpr std::uint32_t quotedIcmp = quotedIp + icmp6::ipHeaderSize;
    sock_filter code[] = {
        /*  0 */ BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 0),
        /*  1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp6::echoReply, 0, 2),
        /*  2 */ BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 4),
        /*  3 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identifier, 11, 12),
        /*  4 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp6::destinationUnreachable, 4, 0),
        /*  5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp6::packetTooBig, 3, 0),
        /*  6 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp6::timeExceeded, 2, 0),
        /*  7 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp6::parameterProblem, 1, 0),
        /*  8 */ BPF_STMT(BPF_RET | BPF_K, 0),
        // The quoted packet is ICMPv6...
        /*  9 */ BPF_STMT(BPF_LD | BPF_B | BPF_ABS, quotedIp + 6),
        /* 10 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp6::nextHeaderIcmp6, 0, 5),
        // ...an echo request with our identifier.
        /* 11 */ BPF_STMT(BPF_LD | BPF_B | BPF_ABS, quotedIcmp),
        /* 12 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp6::echoRequest, 0, 3),
        /* 13 */ BPF_STMT(BPF_LD | BPF_H | BPF_ABS, quotedIcmp + 4),
        /* 14 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identifier, 0, 1),
        /* 15 */ BPF_STMT(BPF_RET | BPF_K, 0xFFFF),
        /* 16 */ BPF_STMT(BPF_RET | BPF_K, 0),
    };
    const sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    return ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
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

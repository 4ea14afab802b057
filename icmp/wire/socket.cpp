/*
 * Holds the descriptor and system-call work the echo sockets share: UniqueFd owns each socket
 * openIcmpSocket creates, sendRequest turns a Destination into a sockaddr and sends, and receive
 * fills a Received whose stored sockaddr senderOf turns back into a Destination. Sends and reads
 * pass MSG_DONTWAIT and retry only on EINTR, so neither blocks.
 */
#include "icmp/wire/socket.h"

#include "icmp/wire/packet.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace socketecho {

// Without this check, closing fd_ first would leave a self-assignment holding a closed descriptor.
UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// The caller now owns the descriptor; this object's destructor closes nothing.
int UniqueFd::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

UniqueFd openIcmpSocket(int type, echoaddr::Family family)
{
    // Failures here mean "this means is not for us": EACCES or EPERM (no
    // right to it), EPROTONOSUPPORT or ESOCKTNOSUPPORT (the kernel lacks it),
    // EMFILE or ENFILE or ENOBUFS (no descriptor left just now).
    // EAFNOSUPPORT: the kernel runs without IPv6.
    const bool v6 = family == echoaddr::Family::IPv6;
    const int domain = v6 ? AF_INET6 : AF_INET;
    const int protocol = v6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP);
    // SOCK_CLOEXEC keeps the descriptor out of programs this process executes; a -1 from socket
    // gives an invalid handle.
    UniqueFd socket(::socket(domain, type | SOCK_CLOEXEC, protocol));
    if (!socket)
        return {};
    const int ttl = icmp::timeToLive;
    const int set = v6 ? ::setsockopt(socket.get(), IPPROTO_IPV6, IPV6_UNICAST_HOPS, &ttl, sizeof ttl)
                       : ::setsockopt(socket.get(), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
    // Returning empty closes the socket through UniqueFd's destructor.
    if (set != 0)
        return {};
    return socket;
}

bool sendRequest(int fd, std::span<const std::uint8_t> packet, const echoaddr::Destination &destination)
{
    // Zeroed first, so port, flow information and padding go out as 0.
    sockaddr_storage to{};
    socklen_t length = 0;
    if (destination.family == echoaddr::Family::IPv6) {
        auto *to6 = reinterpret_cast<sockaddr_in6 *>(&to);
        to6->sin6_family = AF_INET6;
        std::memcpy(&to6->sin6_addr, destination.bytes.data(), 16);
        to6->sin6_scope_id = destination.scopeId;
        length = sizeof *to6;
    } else {
        auto *to4 = reinterpret_cast<sockaddr_in *>(&to);
        to4->sin_family = AF_INET;
        // ipv4Of yields a host-order number; htonl puts its high byte first on the wire.
        to4->sin_addr.s_addr = htonl(echoaddr::ipv4Of(destination));
        length = sizeof *to4;
    }
    for (;;) {
        const ssize_t sent = ::sendto(fd, packet.data(), packet.size(), MSG_DONTWAIT,
                                      reinterpret_cast<const sockaddr *>(&to), length);
        // A partial send is a failure; only EINTR leads to another try.
        if (sent == ssize_t(packet.size()))
            return true;
        // EHOSTUNREACH/ENETUNREACH: unreachable route or none; EACCES:
        // prohibit route or broadcast; EINVAL: blackhole route; EAGAIN or
        // ENOBUFS: no room to queue it. The probe never retries.
        if (sent < 0 && errno == EINTR)
            continue;
        return false;
    }
}

// Any family other than AF_INET6 is read as IPv4.
echoaddr::Destination senderOf(const sockaddr_storage &from)
{
    if (from.ss_family == AF_INET6) {
        const auto &from6 = reinterpret_cast<const sockaddr_in6 &>(from);
        std::uint8_t bytes[16];
        std::memcpy(bytes, &from6.sin6_addr, sizeof bytes);
        return echoaddr::ipv6(bytes, from6.sin6_scope_id);
    }
    return echoaddr::ipv4(ntohl(reinterpret_cast<const sockaddr_in &>(from).sin_addr.s_addr));
}

std::uint16_t randomWord()
{
    // No engine is kept between calls: each word is the low 16 bits of one draw.
    std::random_device device;
    return std::uint16_t(device());
}

// Reading SO_ERROR clears the pending error; the value and any failure are ignored.
void clearPendingError(int fd)
{
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
}

bool receive(int fd, Received &into, int flags)
{
    // The header is rebuilt on every try, since recvmsg rewrites its name length, control length
    // and flags.
    into.io = {into.data.data(), into.data.size()};
    for (;;) {
        into.message = {};
        into.message.msg_name = &into.from;
        into.message.msg_namelen = sizeof into.from;
        into.message.msg_iov = &into.io;
        into.message.msg_iovlen = 1;
        into.message.msg_control = into.control.data();
        into.message.msg_controllen = into.control.size();
        const ssize_t length = ::recvmsg(fd, &into.message, flags | MSG_DONTWAIT);
        if (length >= 0) {
            // With MSG_TRUNC in flags recvmsg may report more than data holds; length keeps only
            // the bytes stored.
            into.length = std::min<std::size_t>(std::size_t(length), into.data.size());
            return true;
        }
        // Other errors return with errno intact for the caller.
        if (errno != EINTR)
            return false;
    }
}

}

#include "icmp/wire/socket.h"

#include "icmp/wire/packet.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace socketecho {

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

int UniqueFd::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

UniqueFd openIcmpSocket(int type)
{
    // Failures here mean "this means is not for us": EACCES or EPERM (no
    // right to it), EPROTONOSUPPORT or ESOCKTNOSUPPORT (the kernel lacks it),
    // EMFILE or ENFILE or ENOBUFS (no descriptor left just now).
    UniqueFd socket(::socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (!socket)
        return {};
    const int ttl = icmp::timeToLive;
    if (::setsockopt(socket.get(), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0)
        return {};
    return socket;
}

bool sendRequest(int fd, std::span<const std::uint8_t> packet, std::uint32_t destination)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(destination);
    for (;;) {
        const ssize_t sent = ::sendto(fd, packet.data(), packet.size(), MSG_DONTWAIT,
                                      reinterpret_cast<const sockaddr *>(&to), sizeof to);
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

std::uint32_t senderOf(const sockaddr_in &from)
{
    return ntohl(from.sin_addr.s_addr);
}

std::uint16_t randomWord()
{
    std::random_device device;
    return std::uint16_t(device());
}

void clearPendingError(int fd)
{
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
}

bool receive(int fd, Received &into, int flags)
{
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
            into.length = std::min<std::size_t>(std::size_t(length), into.data.size());
            return true;
        }
        if (errno != EINTR)
            return false;
    }
}

}

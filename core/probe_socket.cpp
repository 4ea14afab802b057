#include "core/probe_socket.h"

#include "core/probe_icmp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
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

int Deadline::remainingMs() const
{
    using namespace std::chrono;
    const auto left = end_ - steady_clock::now();
    if (left <= steady_clock::duration::zero())
        return 0;
    return int(ceil<milliseconds>(left).count());
}

short waitForEvent(int fd, const Deadline &deadline)
{
    for (;;) {
        const int left = deadline.remainingMs();
        if (left == 0)
            return 0;
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, left);
        if (ready > 0)
            return entry.revents;
        // EINTR: a signal for someone else; wait again for what is left.
        if (ready < 0 && errno != EINTR)
            return 0;
    }
}

bool sendRequest(int fd, std::span<const quint8> packet, quint32 destination)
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

quint32 senderOf(const sockaddr_in &from)
{
    return ntohl(from.sin_addr.s_addr);
}

quint16 randomWord()
{
    std::random_device device;
    return quint16(device());
}

void clearPendingError(int fd)
{
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
}

}

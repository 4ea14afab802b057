#include "core/probe_datagram.h"

#include "core/probe_icmp.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace datagramecho {

namespace {

// Reads the error queue. Error when an entry is an ICMP error about our
// request, or a local failure to deliver it.
icmp::Verdict readErrorQueue(int fd, quint16 sequence)
{
    icmp::Verdict verdict = icmp::Verdict::Unrelated;
    for (;;) {
        std::array<quint8, 576> quoted{};
        alignas(cmsghdr) std::array<char, 512> control{};
        sockaddr_in offender{};
        iovec io{quoted.data(), quoted.size()};
        msghdr message{};
        message.msg_name = &offender;
        message.msg_namelen = sizeof offender;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        const ssize_t length = ::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (length < 0) {
            // EAGAIN: the queue is empty.
            if (errno == EINTR)
                continue;
            return verdict;
        }
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR)
                continue;
            const auto *error = reinterpret_cast<const sock_extended_err *>(CMSG_DATA(c));
            const std::span<const quint8> request(quoted.data(),
                                                  std::min<std::size_t>(length, quoted.size()));
            if (error->ee_origin == SO_EE_ORIGIN_ICMP) {
                if (icmp::datagramErrorVerdict(error->ee_type, request, sequence)
                    == icmp::Verdict::Error)
                    verdict = icmp::Verdict::Error;
            } else if (error->ee_origin == SO_EE_ORIGIN_LOCAL) {
                verdict = icmp::Verdict::Error;
            }
        }
    }
}

// Reads every message waiting. Reply when one answers our request.
icmp::Verdict readMessages(int fd, quint32 destination, quint16 sequence)
{
    for (;;) {
        std::array<quint8, 2048> buffer{};
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t length = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            // EAGAIN: nothing more. Anything else is a pending socket error,
            // which the error queue has already told us about.
            return icmp::Verdict::Unrelated;
        }
        const std::span<const quint8> message(buffer.data(), std::size_t(length));
        if (icmp::datagramVerdict(message, socketecho::senderOf(from), destination, sequence)
            == icmp::Verdict::Reply)
            return icmp::Verdict::Reply;
    }
}

}

socketecho::UniqueFd open()
{
    socketecho::UniqueFd socket = socketecho::openIcmpSocket(SOCK_DGRAM);
    if (!socket)
        return {};
    // Without IP_RECVERR an unconnected datagram socket drops the ICMP errors
    // about its requests and the probe would wait for the whole time-out.
    const int on = 1;
    if (::setsockopt(socket.get(), IPPROTO_IP, IP_RECVERR, &on, sizeof on) != 0)
        return {};
    return socket;
}

EchoOutcome echo(const socketecho::UniqueFd &socket, quint32 destination, quint16 sequence)
{
    const int fd = socket.get();
    // The identifier is the socket's own: the kernel writes it, and the checksum.
    const auto request = icmp::echoRequestPacket(0, sequence);
    const socketecho::Deadline deadline(icmp::timeoutMs);
    if (!socketecho::sendRequest(fd, request, destination))
        return EchoOutcome::Erreur;

    for (;;) {
        const short events = socketecho::waitForEvent(fd, deadline);
        if (events == 0)
            return EchoOutcome::Erreur;
        if (events & POLLERR) {
            if (readErrorQueue(fd, sequence) == icmp::Verdict::Error)
                return EchoOutcome::Erreur;
            socketecho::clearPendingError(fd);
        }
        if ((events & POLLIN) && readMessages(fd, destination, sequence) == icmp::Verdict::Reply)
            return EchoOutcome::Ok;
    }
}

}

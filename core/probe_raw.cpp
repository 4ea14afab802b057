/*
 * Runs one echo request over a raw ICMP socket. After opening, a filter drops the ICMP types that
 * cannot answer a request. echo sends the packet with the caller's identifier and sequence, then
 * waits until the shared deadline. Each wake-up drains the socket through rawVerdict, and the
 * first Reply or Error found ends the wait. A raw socket sees every ICMP packet the host receives,
 * so the identifier is what tells our answers from those to other programs.
 */
#include "core/probe_raw.h"

#include "core/probe_icmp.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#ifdef __linux__
#include <linux/icmp.h>
#endif

namespace rawecho {

namespace {

// Lets through only the types that can answer a request, so that other
// traffic (other programs' pings) does not wake us up. Linux only; elsewhere
// everything comes through and is sorted by the checks.
void keepAnswerTypesOnly(int fd)
{
#ifdef __linux__
    icmp_filter filter{};
    // A set bit drops that type, so the complement lets only these five through. Any other type,
    // such as an echo request, keeps its bit and is dropped.
    filter.data = ~((1u << icmp::echoReply) | (1u << icmp::destinationUnreachable)
                    | (1u << icmp::sourceQuench) | (1u << icmp::timeExceeded)
                    | (1u << icmp::parameterProblem));
    ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
#else
    (void)fd;
#endif
}

// Reads every packet waiting; the first that answers our request decides.
icmp::Verdict readPackets(int fd, quint32 destination, quint16 identifier, quint16 sequence)
{
    for (;;) {
        std::array<quint8, 4096> buffer{};
        const ssize_t length = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            // EAGAIN: nothing more.
            return icmp::Verdict::Unrelated;
        }
        const std::span<const quint8> packet(buffer.data(),
                                             std::min<std::size_t>(length, buffer.size()));
        const icmp::Verdict verdict = icmp::rawVerdict(packet, destination, identifier, sequence);
        // An Error about our request ends the search as surely as a Reply.
        if (verdict != icmp::Verdict::Unrelated)
            return verdict;
    }
}

}

socketecho::UniqueFd open()
{
    socketecho::UniqueFd socket = socketecho::openIcmpSocket(SOCK_RAW);
    if (socket)
        keepAnswerTypesOnly(socket.get());
    return socket;
}

EchoOutcome echo(const socketecho::UniqueFd &socket, quint32 destination, quint16 identifier,
                 quint16 sequence)
{
    const int fd = socket.get();
    const auto request = icmp::echoRequestPacket(identifier, sequence);
    const socketecho::Deadline deadline(icmp::timeoutMs);
    // A send that fails is an immediate erreur, with no retry.
    if (!socketecho::sendRequest(fd, request, destination))
        return EchoOutcome::Erreur;

    for (;;) {
        const short events = socketecho::waitForEvent(fd, deadline);
        if (events == 0)
            return EchoOutcome::Erreur;
        // Reading SO_ERROR clears the pending error, so the next poll does not return at once with
        // POLLERR again. On a raw socket the ICMP error itself arrives as a packet and is judged
        // below.
        if (events & POLLERR)
            socketecho::clearPendingError(fd);
        if (events & POLLIN) {
            switch (readPackets(fd, destination, identifier, sequence)) {
            case icmp::Verdict::Reply: return EchoOutcome::Ok;
            case icmp::Verdict::Error: return EchoOutcome::Erreur;
            // Only other traffic was read, so the wait goes on for whatever time the deadline has
            // left.
            case icmp::Verdict::Unrelated: break;
            }
        }
    }
}

}

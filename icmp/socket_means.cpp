/*
 * Sends echo requests over one ICMP datagram socket per family and turns what comes back into
 * answers. A notifier on each socket calls readAll, which reads the error queue first, then
 * ordinary packets; each pass stops after maxReadsPerWake reads. Every packet or queued error is
 * matched to the shared RequestBook by its sequence number. Only requests still booked get an
 * answer: Up with the round trip to the kernel's receive stamp, or Down. The book is only read
 * here, and answers leave through answer().
 */
#include "icmp/socket_means.h"

#include "icmp/requests.h"
#include "icmp/wire/packet.h"
#include "icmp/wire/packet6.h"
#include "icmp/wire/stamps.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace echo {

namespace {

// Packets read in one go before the probe's thread turns to its other work
// (the next sends); the notifier fires again for the rest.
constexpr int maxReadsPerWake = 256;

}

qint64 realTimeNs()
{
    return stamps::realTimeNs();
}

quint32 wholeUs(qint64 fromNs, qint64 toNs)
{
    return stamps::wholeUs(fromNs, toNs);
}

SocketMeans::SocketMeans(socketecho::UniqueFd socket, socketecho::UniqueFd socket6, const RequestBook &book)
    : socket_{std::move(socket), echoaddr::Family::IPv4, nullptr},
      socket6_{std::move(socket6), echoaddr::Family::IPv6, nullptr}, book_(book)
{
    // The sockets carry the kernel's receive stamp of every packet
    // (datagramecho::open): the round trip leaves out how long the probe's
    // thread took to read it.
    watch(socket_);
    // watch() skips an invalid socket, so a missing IPv6 socket gets no notifier.
    watch(socket6_);
}

void SocketMeans::watch(Socket &socket)
{
    if (!socket.fd)
        return;
    socket.notifier = std::make_unique<QSocketNotifier>(socket.fd.get(), QSocketNotifier::Read);
    // &socket is the member socket_ or socket6_, so it lives as long as this object. The notifier
    // is the connection's context, so the lambda goes with the notifier.
    QObject::connect(socket.notifier.get(), &QSocketNotifier::activated, socket.notifier.get(),
                     [this, &socket] { readAll(socket); });
}

int SocketMeans::capacity() const
{
    return maxOutstanding;
}

int SocketMeans::timeoutMs() const
{
    return icmp::timeoutMs;
}

bool SocketMeans::send(quint16 sequence, const echoaddr::Destination &destination, qint64 &sentAtNs)
{
    // The kernel writes the identifier and the checksum.
    const bool v6 = destination.family == echoaddr::Family::IPv6;
    const Socket &socket = v6 ? socket6_ : socket_;
    // With no socket for the family, send fails at once and nothing goes out.
    if (!socket.fd)
        return false;
    const auto packet = v6 ? icmp6::echoRequestPacket(0, sequence) : icmp::echoRequestPacket(0, sequence);
    sentAtNs = realTimeNs();
    return socketecho::sendRequest(socket.fd.get(), packet, destination);
}

void SocketMeans::readAll()
{
    readAll(socket_);
    readAll(socket6_);
}

void SocketMeans::readAll(const Socket &socket)
{
    if (!socket.fd)
        return;
    // Queued errors are read before ordinary packets. The pending socket error is cleared only
    // after both have been read.
    readErrorQueue(socket);
    readPackets(socket);
    socketecho::clearPendingError(socket.fd.get());
}

void SocketMeans::readErrorQueue(const Socket &socket)
{
    const bool v6 = socket.family == echoaddr::Family::IPv6;
    for (int reads = 0; reads < maxReadsPerWake; ++reads) {
        socketecho::Received received;
        if (!socketecho::receive(socket.fd.get(), received, MSG_ERRQUEUE))
            return;   // EAGAIN: the queue is empty
        msghdr &message = received.message;
        // Each error-queue entry carries our own request as it was sent, so the sequence number is
        // read from it.
        const icmp::Bytes request(received.data.data(), received.length);
        const std::optional<quint16> sequence = icmp::datagramSequence(request);
        // Errors about requests already answered, timed out or never booked are skipped.
        if (!sequence || !book_.find(*sequence))
            continue;
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            const bool entry = v6 ? c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_RECVERR
                                  : c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR;
            if (!entry)
                continue;
            sock_extended_err error{};
            std::memcpy(&error, CMSG_DATA(c), sizeof error);
            const icmp::Verdict verdict =
                v6 ? icmp6::datagramErrorVerdict(error.ee_type, request, *sequence)
                   : icmp::datagramErrorVerdict(error.ee_type, request, *sequence);
            // An ICMP-origin error counts only when the verdict ties it to this request. An error
            // that originated locally counts whatever its verdict.
            const bool aboutOurs =
                (error.ee_origin == (v6 ? SO_EE_ORIGIN_ICMP6 : SO_EE_ORIGIN_ICMP)
                 && verdict == icmp::Verdict::Error)
                || error.ee_origin == SO_EE_ORIGIN_LOCAL;
            if (aboutOurs) {
                answer({*sequence, monitor::State::Down, 0});
                // One answer per queued packet: the remaining control messages are not looked at.
                break;
            }
        }
    }
}

void SocketMeans::readPackets(const Socket &socket)
{
    for (int reads = 0; reads < maxReadsPerWake; ++reads) {
        socketecho::Received received;
        if (!socketecho::receive(socket.fd.get(), received))
            return;   // EAGAIN: nothing more
        // The sender comes from the packet's source address, and the receive time comes from the
        // kernel's stamp in the control data.
        judge(socket.family, received.data.data(), received.length, socketecho::senderOf(received.from),
              stamps::receivedNs(received.message));
    }
}

void SocketMeans::judge(echoaddr::Family family, const quint8 *data, std::size_t length,
                        const echoaddr::Destination &sender, qint64 receivedNs)
{
    const icmp::Bytes packet(data, length);
    const std::optional<quint16> sequence = icmp::datagramSequence(packet);
    if (!sequence)
        return;
    const InFlight *request = book_.find(*sequence);
    if (!request || request->destination.family != family)
        return;   // late, duplicate, or not ours
    // Stamped by the kernel past the time-out: a silence, however soon the
    // probe's thread got to read it.
    if (!stamps::inTime(request->sentAtNs, receivedNs))
        return;
    // The reply's sender is checked against the booked destination, so an echo from another
    // machine with the same sequence is not taken as the answer.
    const icmp::Verdict verdict =
        family == echoaddr::Family::IPv6
            ? icmp6::datagramVerdict(packet, sender.bytes, request->destination.bytes, *sequence)
            : icmp::datagramVerdict(packet, echoaddr::ipv4Of(sender), echoaddr::ipv4Of(request->destination),
                                    *sequence);
    switch (verdict) {
    case icmp::Verdict::Reply:
        // Both times come from the real-time clock, so the round trip is stamp minus send time, in
        // whole microseconds.
        answer({*sequence, monitor::State::Up, wholeUs(request->sentAtNs, receivedNs)});
        break;
    case icmp::Verdict::Error:
        answer({*sequence, monitor::State::Down, 0});
        break;
    // Unrelated packets leave the request booked until its own reply, an error or its time-out.
    case icmp::Verdict::Unrelated:
        break;
    }
}

}

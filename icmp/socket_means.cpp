#include "icmp/socket_means.h"

#include "icmp/requests.h"
#include "icmp/wire/packet.h"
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

quint32 wholeMs(qint64 fromNs, qint64 toNs)
{
    return stamps::wholeMs(fromNs, toNs);
}

SocketMeans::SocketMeans(socketecho::UniqueFd socket, const RequestBook &book)
    : socket_(std::move(socket)), book_(book)
{
    // The socket carries the kernel's receive stamp of every packet
    // (datagramecho::open): the round trip leaves out how long the probe's
    // thread took to read it.
    notifier_ = std::make_unique<QSocketNotifier>(socket_.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { readAll(); });
}

int SocketMeans::capacity() const
{
    return maxOutstanding;
}

int SocketMeans::timeoutMs() const
{
    return icmp::timeoutMs;
}

bool SocketMeans::send(quint16 sequence, quint32 destination, qint64 &sentAtNs)
{
    // The kernel writes the identifier and the checksum.
    const auto packet = icmp::echoRequestPacket(0, sequence);
    sentAtNs = realTimeNs();
    return socketecho::sendRequest(socket_.get(), packet, destination);
}

void SocketMeans::readAll()
{
    readErrorQueue();
    readPackets();
    socketecho::clearPendingError(socket_.get());
}

void SocketMeans::readErrorQueue()
{
    for (int reads = 0; reads < maxReadsPerWake; ++reads) {
        socketecho::Received received;
        if (!socketecho::receive(socket_.get(), received, MSG_ERRQUEUE))
            return;   // EAGAIN: the queue is empty
        msghdr &message = received.message;
        const icmp::Bytes request(received.data.data(), received.length);
        const std::optional<quint16> sequence = icmp::datagramSequence(request);
        if (!sequence || !book_.find(*sequence))
            continue;
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR)
                continue;
            sock_extended_err error{};
            std::memcpy(&error, CMSG_DATA(c), sizeof error);
            const bool aboutOurs =
                (error.ee_origin == SO_EE_ORIGIN_ICMP
                 && icmp::datagramErrorVerdict(error.ee_type, request, *sequence)
                        == icmp::Verdict::Error)
                || error.ee_origin == SO_EE_ORIGIN_LOCAL;
            if (aboutOurs) {
                answer({*sequence, QStringLiteral("erreur"), 0});
                break;
            }
        }
    }
}

void SocketMeans::readPackets()
{
    for (int reads = 0; reads < maxReadsPerWake; ++reads) {
        socketecho::Received received;
        if (!socketecho::receive(socket_.get(), received))
            return;   // EAGAIN: nothing more
        judge(received.data.data(), received.length, socketecho::senderOf(received.from),
              stamps::receivedNs(received.message));
    }
}

void SocketMeans::judge(const quint8 *data, std::size_t length, quint32 sender, qint64 receivedNs)
{
    const icmp::Bytes packet(data, length);
    const std::optional<quint16> sequence = icmp::datagramSequence(packet);
    if (!sequence)
        return;
    const InFlight *request = book_.find(*sequence);
    if (!request)
        return;   // late, duplicate, or not ours
    // Stamped by the kernel past the time-out: a silence, however soon the
    // probe's thread got to read it.
    if (!stamps::inTime(request->sentAtNs, receivedNs))
        return;
    const icmp::Verdict verdict =
        icmp::datagramVerdict(packet, sender, request->destination, *sequence);
    switch (verdict) {
    case icmp::Verdict::Reply:
        answer({*sequence, QStringLiteral("ok"), wholeMs(request->sentAtNs, receivedNs)});
        break;
    case icmp::Verdict::Error:
        answer({*sequence, QStringLiteral("erreur"), 0});
        break;
    case icmp::Verdict::Unrelated:
        break;
    }
}

}

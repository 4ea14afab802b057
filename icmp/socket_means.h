#pragma once
// Echo requests over the unprivileged ICMP datagram sockets, one for IPv4
// and one for ICMPv6, kept for the whole run: sends go out non-blocking, and a socket notifier reads every
// reply and error as it arrives, with the kernel's receive time stamp. The
// kernel writes our identifier and lets only replies to it through.
#include "icmp/means.h"
#include "icmp/wire/socket.h"

#include <QSocketNotifier>
#include <memory>

namespace echo {

class RequestBook;

class SocketMeans final : public Means {
public:
    // `book` tells the destination of each request in flight, so that a
    // reply from anyone else is not taken for its answer.
    // `socket6` may be invalid (a kernel without IPv6): IPv6 requests then
    // fail at once.
    SocketMeans(socketecho::UniqueFd socket, socketecho::UniqueFd socket6, const RequestBook &book);

    int capacity() const override;
    int timeoutMs() const override;
    bool send(quint16 sequence, const echoaddr::Destination &destination, qint64 &sentAtNs) override;
    void forget(quint16) override {}
    void drain() override { readAll(); }

    // Reads everything waiting on the socket now.
    void readAll();

private:
    struct Socket {
        socketecho::UniqueFd fd;
        echoaddr::Family family;
        std::unique_ptr<QSocketNotifier> notifier;
    };
    void readAll(const Socket &socket);
    void readErrorQueue(const Socket &socket);
    void readPackets(const Socket &socket);
    void judge(echoaddr::Family family, const quint8 *data, std::size_t length,
               const echoaddr::Destination &sender, qint64 receivedNs);
    void watch(Socket &socket);

    Socket socket_;
    Socket socket6_;
    const RequestBook &book_;
};

}

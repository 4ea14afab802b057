#pragma once
// Echo requests over one unprivileged ICMP datagram socket, kept for the
// whole run: sends go out non-blocking, and a socket notifier reads every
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
    SocketMeans(socketecho::UniqueFd socket, const RequestBook &book);

    int capacity() const override;
    int timeoutMs() const override;
    bool send(quint16 sequence, quint32 destination, qint64 &sentAtNs) override;
    void forget(quint16) override {}
    void drain() override { readAll(); }

    // Reads everything waiting on the socket now.
    void readAll();

private:
    void readErrorQueue();
    void readPackets();
    void judge(const quint8 *data, std::size_t length, quint32 sender, qint64 receivedNs);

    socketecho::UniqueFd socket_;
    const RequestBook &book_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}

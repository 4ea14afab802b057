#pragma once
// A name server of a test's own: a UDP socket on loopback that hands every
// query to the test's answerer and sends what it gives back, as late as it
// says. Nothing from it leaves this host.
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>
#include <functional>
#include <optional>

class LoopbackDns final : public QObject {
public:
    struct Reply {
        QByteArray bytes;
        int delayMs = 0;
    };
    // No reply: the query goes unanswered.
    using Answerer = std::function<std::optional<Reply>(const QByteArray &query)>;

    explicit LoopbackDns(Answerer answerer) : answerer_(std::move(answerer)) {}

    bool start()
    {
        if (!udp_.bind(QHostAddress::LocalHost, 0))
            return false;
        connect(&udp_, &QUdpSocket::readyRead, this, [this] { serve(); });
        return true;
    }
    quint16 port() const { return udp_.localPort(); }
    // As a resolver's server list takes it.
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(udp_.localPort()); }
    int owed() const { return owed_; }   // replies not yet sent

private:
    void serve()
    {
        while (udp_.hasPendingDatagrams()) {
            QHostAddress peer;
            quint16 port = 0;
            QByteArray asked(int(udp_.pendingDatagramSize()), '\0');
            if (udp_.readDatagram(asked.data(), asked.size(), &peer, &port) < 0)
                continue;
            const std::optional<Reply> reply = answerer_(asked);
            if (!reply)
                continue;
            ++owed_;
            QTimer::singleShot(reply->delayMs, this, [this, bytes = reply->bytes, peer, port] {
                udp_.writeDatagram(bytes, peer, port);
                --owed_;
            });
        }
    }

    Answerer answerer_;
    QUdpSocket udp_;
    int owed_ = 0;
};

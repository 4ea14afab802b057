#pragma once
// What the metrics endpoint's tests share: clients on loopback that read at
// the pace the test sets, and the statuses of the answers they received.
#include "agent/httpconnection.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QList>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace httpclients {


inline const QByteArray request = "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n";
constexpr int patienceMs = 30000;   // for a loaded machine; no deadline of the server comes near it

using Stage = ConnectionStanding::Stage;

// A client socket on loopback and what it has received; `from` is the
// address it connects from (any of 127/8 is this machine's).
class Client {
public:
    explicit Client(quint16 port, const QHostAddress &from = {})
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            if (reading)
                received += socket.readAll();
        });
        QObject::connect(&pace, &QTimer::timeout, [this] { received += socket.readAll(); });
        if (!from.isNull())
            socket.bind(from);
        socket.connectToHost(QHostAddress::LocalHost, port);
    }

    // Takes nothing from the kernel until `read`: what it is sent piles up there.
    void stopReading()
    {
        reading = false;
        socket.setReadBufferSize(1);
    }
    void read()
    {
        reading = true;
        socket.setReadBufferSize(0);
        received += socket.readAll();
    }
    // Takes at most `bytes` every 10 ms, through a kernel buffer of its own size.
    void readSlowly(int bytes)
    {
        socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, bytes);
        reading = false;
        socket.setReadBufferSize(bytes);
        pace.start(10);
    }
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }

    QTcpSocket socket;
    QTimer pace;
    QByteArray received;
    bool reading = true;
};

// Connects and sends `bytes` before the server has had a turn of the event
// loop to take the connection.
inline std::unique_ptr<Client> sentBeforeAccept(quint16 port, const QByteArray &bytes)
{
    auto client = std::make_unique<Client>(port);
    if (!client->socket.waitForConnected(patienceMs))
        return nullptr;
    if (!bytes.isEmpty()) {
        client->socket.write(bytes);
        while (client->socket.bytesToWrite() > 0)
            if (!client->socket.waitForBytesWritten(patienceMs))
                return nullptr;
    }
    return client;
}

inline bool allAt(const QList<ConnectionStanding> &standings, Stage stage)
{
    return std::all_of(standings.cbegin(), standings.cend(),
                       [stage](const ConnectionStanding &s) { return s.stage == stage; });
}

// The statuses of the whole answers in `bytes`, in order.
inline QList<int> statuses(QByteArrayView bytes)
{
    QList<int> found;
    for (;;) {
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        if (end < 0 || !bytes.startsWith("HTTP/1.1 "))
            return found;
        const QByteArrayView head = bytes.first(end);
        const qsizetype length = head.indexOf("\r\nContent-Length: ");
        if (length < 0)
            return found;
        const QByteArrayView number = head.sliced(length + 18);
        const qsizetype body = number.first(number.indexOf('\r') < 0 ? number.size() : number.indexOf('\r')).toLongLong();
        if (end + 4 + body > bytes.size())
            return found;
        found.append(bytes.sliced(9, 3).toInt());
        bytes = bytes.sliced(end + 4 + body);
    }
}

}

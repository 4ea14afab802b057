#include "agent/metricsserver.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

MetricsServer::MetricsServer(std::function<QByteArray()> metrics, HttpTiming timing, HttpLimits limits,
                             QObject *parent)
    : QObject(parent), metrics_(std::move(metrics)), timing_(timing), limits_(limits),
      server_(HttpConnection::readLimit, this)
{
    server_.setListenBacklogSize(listenBacklog);
    // Beyond these, connections wait in the kernel's queue until the next turn.
    server_.setMaxPendingConnections(acceptBatch);
    connect(&server_, &QTcpServer::newConnection, this, &MetricsServer::scheduleTake);
    // Qt stops accepting at the first error (no file left, a connection
    // reset before it was taken): start again a moment later.
    connect(&server_, &QTcpServer::acceptError, this, [this] {
        QTimer::singleShot(100, this, [this] { server_.resumeAccepting(); });
    });
}

std::optional<QString> MetricsServer::listen(const QHostAddress &address, quint16 port)
{
    if (!server_.listen(address, port))
        return server_.errorString();
    return std::nullopt;
}

qint64 MetricsServer::bufferedBytes() const
{
    qint64 total = 0;
    for (const HttpConnection *connection : connections_)
        total += connection->bufferedBytes();
    return total;
}

QList<ConnectionStanding> MetricsServer::standings() const
{
    const qint64 now = monotonicMs();
    QList<ConnectionStanding> found;
    for (const HttpConnection *connection : connections_)
        found.append(connection->standing(now));
    return found;
}

void MetricsServer::scheduleTake()
{
    if (takeScheduled_)
        return;
    takeScheduled_ = true;
    QMetaObject::invokeMethod(this, &MetricsServer::takePending, Qt::QueuedConnection);
}

void MetricsServer::takePending()
{
    takeScheduled_ = false;
    while (QTcpSocket *socket = server_.nextPendingConnection())
        take(socket);
}

void MetricsServer::take(QTcpSocket *socket)
{
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->deleteLater();   // gone before its turn: it takes no one's room
        return;
    }
    makeRoomFor(socket->peerAddress());
    auto *connection = new HttpConnection(socket, metrics_, timing_, this);
    connections_.append(connection);
    connect(connection, &HttpConnection::finished, this,
            [this, connection] { connections_.removeOne(connection); });
    connection->start();
}

void MetricsServer::makeRoomFor(const QHostAddress &peer)
{
    const auto fromPeer = [&peer](const HttpConnection *c) { return c->peer() == peer; };
    const bool peerFull = std::count_if(connections_.cbegin(), connections_.cend(), fromPeer) >= limits_.perPeer;
    if (!peerFull && connections_.size() < limits_.connections)
        return;
    // Room is made among the peer's own connections when it has its share:
    // one address cannot push out the others.
    const qint64 now = monotonicMs();
    HttpConnection *leaving = nullptr;
    ConnectionStanding lowest;
    for (HttpConnection *connection : std::as_const(connections_)) {
        if (peerFull && !fromPeer(connection))
            continue;
        const ConnectionStanding standing = connection->standing(now);
        if (!leaving || standing < lowest) {
            leaving = connection;
            lowest = standing;
        }
    }
    if (leaving)
        leaving->giveWay();   // leaves connections_ through `finished`
}

#include "agent/metricsserver.h"

#include <QTcpSocket>

#include <algorithm>

MetricsServer::MetricsServer(std::function<QByteArray()> metrics, HttpTiming timing, QObject *parent)
    : QObject(parent), metrics_(std::move(metrics)), timing_(timing), server_(HttpConnection::readLimit)
{
    // Connections beyond these wait in the kernel's queue, not in memory here.
    server_.setMaxPendingConnections(maxConnections);
    connect(&server_, &QTcpServer::newConnection, this, &MetricsServer::acceptAll);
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

void MetricsServer::acceptAll()
{
    while (server_.hasPendingConnections()) {
        if (connections_.size() < maxConnections) {
            take(server_.nextPendingConnection());
            continue;
        }
        const auto idle = std::find_if(connections_.cbegin(), connections_.cend(),
                                       [](const HttpConnection *c) { return c->idle(); });
        if (idle == connections_.cend())
            return;   // runs again when a connection ends or becomes idle
        (*idle)->drop();   // leaves connections_ through `finished`
    }
}

void MetricsServer::take(QTcpSocket *socket)
{
    auto *connection = new HttpConnection(socket, metrics_, timing_, this);
    connections_.append(connection);
    connect(connection, &HttpConnection::finished, this, [this, connection] {
        connections_.removeOne(connection);
        acceptAll();
    });
    connect(connection, &HttpConnection::becameIdle, this, [this, connection] {
        connections_.removeOne(connection);   // the idle longest come first
        connections_.append(connection);
        acceptAll();
    });
    connection->start();
}

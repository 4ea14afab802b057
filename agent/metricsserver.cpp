#include "agent/metricsserver.h"

#include "agent/httprequest.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// One client connection: requests in order, each answered whole.
class Connection : public QObject {
public:
    Connection(QTcpSocket *socket, const std::function<QByteArray()> &metrics, QObject *parent)
        : QObject(parent), socket_(socket), metrics_(metrics)
    {
        socket_->setParent(this);
        idle_.setSingleShot(true);
        idle_.setInterval(MetricsServer::idleMs);
        connect(&idle_, &QTimer::timeout, this, [this] { socket_->abort(); });
        connect(socket_, &QTcpSocket::readyRead, this, [this] { readRequests(); });
        connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        connect(socket_, &QTcpSocket::errorOccurred, this, [this] {
            if (socket_->state() == QAbstractSocket::UnconnectedState)
                deleteLater();
        });
        idle_.start();
    }

private:
    void readRequests()
    {
        if (closing_) {
            socket_->readAll();   // nothing more is read once the answer says close
            return;
        }
        buffer_ += socket_->readAll();
        idle_.start();
        for (;;) {
            const qsizetype end = buffer_.indexOf("\r\n\r\n");
            if (end < 0) {
                if (buffer_.size() > httprequest::maxHeadBytes)
                    send(httprequest::answer(httprequest::Head{431, {}, {}, false}, {}), false);
                return;
            }
            const httprequest::Head head = httprequest::parse(buffer_.left(end));
            buffer_.remove(0, end + 4);
            send(httprequest::answer(head, metrics_()), head.method == "HEAD");
            if (closing_)
                return;
        }
    }

    void send(const httprequest::Response &response, bool headOnly)
    {
        socket_->write(httprequest::serialize(response, headOnly));
        if (response.close) {
            closing_ = true;
            buffer_.clear();
            socket_->disconnectFromHost();   // once what is written has gone
        }
    }

    QTcpSocket *socket_;
    const std::function<QByteArray()> &metrics_;
    QTimer idle_;
    QByteArray buffer_;
    bool closing_ = false;
};

}

MetricsServer::MetricsServer(std::function<QByteArray()> metrics, QObject *parent)
    : QObject(parent), metrics_(std::move(metrics))
{
    server_.setMaxPendingConnections(maxConnections);
    connect(&server_, &QTcpServer::newConnection, this, &MetricsServer::acceptAll);
}

std::optional<QString> MetricsServer::listen(const QHostAddress &address, quint16 port)
{
    if (!server_.listen(address, port))
        return server_.errorString();
    return std::nullopt;
}

void MetricsServer::acceptAll()
{
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        if (open_ >= maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++open_;
        auto *connection = new Connection(socket, metrics_, this);
        connect(connection, &QObject::destroyed, this, [this] { --open_; });
    }
}

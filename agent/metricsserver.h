#pragma once
// Serves GET /metrics and GET /-/healthy over HTTP/1.1 from the event loop.
// At most `maxConnections` at a time, so a stray client cannot hold the
// agent; none of them can keep a slot for long without using it:
// - a request head must be whole within a few seconds of its first byte
//   (the first head: of the connection), dribbled or not (408, closed);
// - a connection closes after a silence, in which no byte is read from it or
//   sent to it;
// - when every slot is taken, a new connection takes that of the connection
//   idle the longest between two requests; when none is idle it waits, in
//   the order connections came, for a slot, which the two limits above free
//   within seconds. No connection is refused.
// Each connection holds one answer and one request head at most: see
// HttpConnection.
#include "agent/boundedtcpserver.h"
#include "agent/httpconnection.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <functional>
#include <optional>

class MetricsServer : public QObject {
    Q_OBJECT
public:
    static constexpr int maxConnections = 16;

    explicit MetricsServer(std::function<QByteArray()> metrics, HttpTiming timing = {},
                           QObject *parent = nullptr);

    // An error is the text to show.
    std::optional<QString> listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return server_.serverPort(); }

    int openConnections() const { return int(connections_.size()); }
    // What the open connections hold: requests read ahead and answers not yet sent.
    qint64 bufferedBytes() const;

private:
    void acceptAll();
    void take(QTcpSocket *socket);

    std::function<QByteArray()> metrics_;
    HttpTiming timing_;
    BoundedTcpServer server_;
    // A connection moves to the end as it becomes idle: the first idle one
    // is idle the longest.
    QList<HttpConnection *> connections_;
};

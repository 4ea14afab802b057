#pragma once
// Serves GET /metrics and GET /-/healthy over HTTP/1.1 from the event loop.
// No client can keep another out for long, nor make the agent hold more than
// a bounded amount:
// - a request head must be whole within a couple of seconds of its first
//   byte (the first head: of the connection), dribbled or not (408, closed);
// - an answer must have gone to the kernel within seconds of its making;
// - a connection closes after a silence, in which no byte is read from it or
//   sent to it;
// - at most `HttpLimits::connections` at once, `perPeer` of them from one
//   address. A new connection is always taken: when its address or the
//   server is full, the connection that has made the least progress makes
//   room (see ConnectionStanding), never one whose answer is being taken.
//   What a client sent with its connection is read when it is taken, so a
//   request is answered before a storm of new connections can push it out.
// Each connection holds one answer and one request head at most, and the
// answers' bodies are one shared text: see HttpConnection.
#include "agent/boundedtcpserver.h"
#include "agent/connectionstanding.h"
#include "agent/httpconnection.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <functional>
#include <optional>

struct HttpLimits {
    int connections = 512;   // well below the 1024 files a service may open by default
    int perPeer = 64;
};

class MetricsServer : public QObject {
    Q_OBJECT
public:
    // Connections the kernel queues for the agent: a burst of reconnecting
    // clients does not make it drop a scraper's connection attempt.
    static constexpr int listenBacklog = 1024;
    // Connections taken in one turn of the event loop, so that a flood of them
    // cannot hold up what the open ones send.
    static constexpr int acceptBatch = 32;

    explicit MetricsServer(std::function<QByteArray()> metrics, HttpTiming timing = {}, HttpLimits limits = {},
                           QObject *parent = nullptr);

    // An error is the text to show.
    std::optional<QString> listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return server_.serverPort(); }

    int openConnections() const { return int(connections_.size()); }
    // What the open connections hold: requests read ahead and answers not yet sent.
    qint64 bufferedBytes() const;
    // Where the open connections stand now, in the order they came.
    QList<ConnectionStanding> standings() const;

private:
    void scheduleTake();
    void takePending();
    void take(QTcpSocket *socket);
    void makeRoomFor(const QHostAddress &peer);

    std::function<QByteArray()> metrics_;
    HttpTiming timing_;
    HttpLimits limits_;
    BoundedTcpServer server_;
    QList<HttpConnection *> connections_;   // in the order they came
    bool takeScheduled_ = false;
};

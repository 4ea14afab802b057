#pragma once
// One client connection of the metrics endpoint: its requests in order, each
// answered whole. No further request is read while an answer waits for the
// client to take it, and what is read ahead is bounded by the socket's read
// buffer, so a client that reads nothing holds one answer and one request
// head at most; TCP makes it wait for the rest.
#include "agent/connectionstanding.h"
#include "agent/httprequest.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <functional>

class QTcpSocket;

// How long a connection may keep the server waiting. Tests shorten them.
struct HttpTiming {
    int idleMs = 15000;    // no byte read from or sent to the client
    int headMs = 2000;     // a request head from its first byte (the first head: from the connection)
    int writeMs = 10000;   // an answer, from its making until the kernel has taken all of it
    int stallMs = 1000;    // no step forward for this long: the connection gives way before others
};

class HttpConnection : public QObject {
    Q_OBJECT
public:
    // A socket's read buffer at most this size: one whole head, its blank line included.
    static constexpr qint64 readLimit = httprequest::maxHeadBytes + 4;

    // Takes `socket` as a child; `metrics` must outlive the connection.
    HttpConnection(QTcpSocket *socket, const std::function<QByteArray()> &metrics, HttpTiming timing,
                   QObject *parent);

    // Reads what the client has sent by now, so that a request sent with the
    // connection is answered at once; `finished` may come from here.
    void start();
    const QHostAddress &peer() const { return peer_; }
    ConnectionStanding standing(qint64 nowMs) const;
    // Request bytes read and not yet answered, and answer bytes not yet sent.
    qint64 bufferedBytes() const;
    // Closes at once, with a reset when the client has not taken all of its
    // answer; `finished` comes before this returns.
    void drop();
    // Makes room for a new connection: what the kernel takes of the answer
    // goes out (a head not yet whole gets 408), then closes at once;
    // `finished` comes before this returns.
    void giveWay();

signals:
    void finished();   // once; the connection deletes itself later

private:
    void onInput();
    void onSent();
    void serve();
    void send(const httprequest::Response &response, bool headOnly);
    void refuse(int status);
    void finish();

    QTcpSocket *socket_;
    const std::function<QByteArray()> &metrics_;
    const QHostAddress peer_;
    const int stallMs_;
    QTimer silence_;
    QTimer headDeadline_;
    QTimer writeDeadline_;
    qint64 progressMs_;   // connected, a head read whole, answer bytes taken by the kernel
    int answered_ = 0;
    bool closing_ = false;
    bool finished_ = false;
};

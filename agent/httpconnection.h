#pragma once
// One client connection of the metrics endpoint: its requests in order, each
// answered whole. No further request is read while an answer waits for the
// client to take it, and what is read ahead is bounded by the socket's read
// buffer, so a client that reads nothing holds one answer and one request
// head at most; TCP makes it wait for the rest.
#include "agent/httprequest.h"

#include <QObject>
#include <QTimer>
#include <functional>

class QTcpSocket;

// How long a connection may keep the server waiting. Tests shorten them.
struct HttpTiming {
    int idleMs = 15000;   // no byte read from or sent to the client
    int headMs = 5000;    // a request head from its first byte (the first head: from the connection)
};

class HttpConnection : public QObject {
    Q_OBJECT
public:
    // A socket's read buffer at most this size: one whole head, its blank line included.
    static constexpr qint64 readLimit = httprequest::maxHeadBytes + 4;

    // Takes `socket` as a child; `metrics` must outlive the connection.
    HttpConnection(QTcpSocket *socket, const std::function<QByteArray()> &metrics, HttpTiming timing,
                   QObject *parent);

    // Reads what is already there; `finished` may come from here.
    void start();
    // Between two requests: none begun, no answer waiting. Closing it loses nothing.
    bool idle() const;
    // Request bytes read and not yet answered, and answer bytes not yet sent.
    qint64 bufferedBytes() const;
    // Closes at once; `finished` comes before this returns.
    void drop();

signals:
    void becameIdle();
    void finished();   // once; the connection deletes itself later

private:
    void onInput();
    void serve();
    void send(const httprequest::Response &response, bool headOnly);
    void refuse(int status);
    void finish();

    QTcpSocket *socket_;
    const std::function<QByteArray()> &metrics_;
    QTimer silence_;
    QTimer headDeadline_;
    int answered_ = 0;
    bool wasIdle_ = false;
    bool closing_ = false;
    bool finished_ = false;
};

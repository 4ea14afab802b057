#pragma once
// A QTcpServer whose sockets read at most a given number of bytes ahead of
// their reader, from the moment they are accepted: a connection waiting for
// its turn to be taken buffers no more than one that is served, and beyond
// that limit TCP makes its client wait.
#include <QTcpServer>

class BoundedTcpServer : public QTcpServer {
    Q_OBJECT
public:
    explicit BoundedTcpServer(qint64 readLimit, QObject *parent = nullptr)
        : QTcpServer(parent), readLimit_(readLimit)
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    qint64 readLimit_;
};

#include "agent/httpconnection.h"

#include <QTcpSocket>

HttpConnection::HttpConnection(QTcpSocket *socket, const std::function<QByteArray()> &metrics,
                               HttpTiming timing, QObject *parent)
    : QObject(parent), socket_(socket), metrics_(metrics)
{
    socket_->setParent(this);
    socket_->setReadBufferSize(readLimit);   // whoever made the socket
    silence_.setSingleShot(true);
    silence_.setInterval(timing.idleMs);
    headDeadline_.setSingleShot(true);
    headDeadline_.setInterval(timing.headMs);
    connect(&silence_, &QTimer::timeout, this, &HttpConnection::drop);
    connect(&headDeadline_, &QTimer::timeout, this, [this] { refuse(408); });
    connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::onInput);
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        silence_.start();   // the client takes its answer
        serve();
    });
    connect(socket_, &QTcpSocket::disconnected, this, &HttpConnection::finish);
    connect(socket_, &QTcpSocket::errorOccurred, this, [this] {
        if (socket_->state() == QAbstractSocket::UnconnectedState)
            finish();
    });
}

void HttpConnection::start()
{
    if (socket_->state() != QAbstractSocket::ConnectedState) {
        finish();
        return;
    }
    silence_.start();
    headDeadline_.start();   // a client connects to ask: its first head is due from now
    serve();
}

bool HttpConnection::idle() const
{
    return answered_ > 0 && !closing_ && !finished_ && socket_->bytesAvailable() == 0
        && socket_->bytesToWrite() == 0;
}

qint64 HttpConnection::bufferedBytes() const
{
    return socket_->bytesAvailable() + socket_->bytesToWrite();
}

void HttpConnection::drop()
{
    socket_->abort();
    finish();
}

void HttpConnection::onInput()
{
    if (closing_) {
        socket_->readAll();   // unread input would turn the close into a reset
        return;
    }
    // Bytes that come while an answer waits are not read yet: no sign of life.
    if (socket_->bytesToWrite() == 0)
        silence_.start();
    serve();
}

void HttpConnection::serve()
{
    // One request at a time, and none while its answer has not all gone.
    while (!closing_ && !finished_ && socket_->bytesToWrite() == 0) {
        const QByteArray ahead = socket_->peek(readLimit);
        const qsizetype end = ahead.indexOf("\r\n\r\n");
        if (end < 0) {
            if (ahead.size() >= readLimit)
                refuse(431);
            else if (!ahead.isEmpty() && !headDeadline_.isActive())
                headDeadline_.start();
            else if (ahead.isEmpty() && answered_ > 0)
                headDeadline_.stop();
            break;
        }
        headDeadline_.stop();
        socket_->skip(end + 4);
        const httprequest::Head head = httprequest::parse(ahead.left(end));
        ++answered_;
        send(httprequest::answer(head, metrics_()), head.method == "HEAD");
    }
    const bool nowIdle = idle();
    const bool became = nowIdle && !wasIdle_;
    wasIdle_ = nowIdle;
    if (became)
        emit becameIdle();
}

void HttpConnection::send(const httprequest::Response &response, bool headOnly)
{
    socket_->write(httprequest::serialize(response, headOnly));
    if (!response.close)
        return;
    closing_ = true;
    headDeadline_.stop();
    socket_->readAll();   // nothing more is read once the answer says close
    socket_->disconnectFromHost();   // once what is written has gone
}

void HttpConnection::refuse(int status)
{
    send(httprequest::answer(httprequest::Head{status, {}, {}, false}, {}), false);
}

void HttpConnection::finish()
{
    if (finished_)
        return;
    finished_ = true;
    silence_.stop();
    headDeadline_.stop();
    emit finished();
    deleteLater();
}

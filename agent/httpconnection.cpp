#include "agent/httpconnection.h"

#include <QTcpSocket>

#include <sys/socket.h>

namespace {

// The socket's close then resets the connection, dropping what the kernel
// still holds for a client that does not take it, instead of keeping it
// until the client does. False when the socket refuses: it closes as usual.
bool resetOnClose(qintptr descriptor)
{
    const linger now{1, 0};
    return setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &now, sizeof now) == 0;
}

httprequest::Response refusal(int status)
{
    return httprequest::answer(httprequest::Head{status, {}, {}, false}, {});
}

}

HttpConnection::HttpConnection(QTcpSocket *socket, const std::function<QByteArray()> &metrics,
                               HttpTiming timing, QObject *parent)
    : QObject(parent), socket_(socket), metrics_(metrics), peer_(socket->peerAddress()),
      stallMs_(timing.stallMs), progressMs_(monotonicMs())
{
    socket_->setParent(this);
    socket_->setReadBufferSize(readLimit);   // whoever made the socket
    silence_.setSingleShot(true);
    silence_.setInterval(timing.idleMs);
    headDeadline_.setSingleShot(true);
    headDeadline_.setInterval(timing.headMs);
    writeDeadline_.setSingleShot(true);
    writeDeadline_.setInterval(timing.writeMs);
    connect(&silence_, &QTimer::timeout, this, &HttpConnection::drop);
    connect(&headDeadline_, &QTimer::timeout, this, [this] { refuse(408); });
    connect(&writeDeadline_, &QTimer::timeout, this, &HttpConnection::drop);
    connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::onInput);
    connect(socket_, &QTcpSocket::bytesWritten, this, &HttpConnection::onSent);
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
    // A request that came with the connection is answered before the next
    // connection can push this one out. No wait: only what is there.
    socket_->waitForReadyRead(0);
    serve();
}

ConnectionStanding HttpConnection::standing(qint64 nowMs) const
{
    using Stage = ConnectionStanding::Stage;
    const bool late = nowMs - progressMs_ >= stallMs_;
    if (socket_->bytesToWrite() > 0)
        return {late ? Stage::Stalled : Stage::Prompt, progressMs_};
    // Nothing to send, so a whole head would have been read: this one is not.
    if (socket_->bytesAvailable() > 0)
        return {Stage::LateHead, progressMs_};
    if (answered_ > 0)
        return {Stage::Idle, progressMs_};
    return {late ? Stage::LateHead : Stage::Prompt, progressMs_};
}

qint64 HttpConnection::bufferedBytes() const
{
    return socket_->bytesAvailable() + socket_->bytesToWrite();
}

void HttpConnection::drop()
{
    // An answer the client does not take is dropped, with what the kernel
    // holds of it; otherwise what the kernel holds reaches the client first.
    if (socket_->bytesToWrite() > 0) {
        const bool reset = resetOnClose(socket_->socketDescriptor());
        Q_UNUSED(reset)   // refused, the ordinary close below still ends the connection
    }
    socket_->abort();
    finish();
}

void HttpConnection::giveWay()
{
    if (finished_)
        return;
    socket_->disconnect(this);   // what the socket does from here on is no step of this connection
    const bool headDue = !closing_ && socket_->bytesToWrite() == 0
        && (socket_->bytesAvailable() > 0 || answered_ == 0);
    if (headDue)
        socket_->write(httprequest::serialize(refusal(408), false));
    socket_->flush();   // into the kernel, which sends it before the close
    drop();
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

void HttpConnection::onSent()
{
    progressMs_ = monotonicMs();   // the client takes its answer
    silence_.start();
    if (socket_->bytesToWrite() == 0)
        writeDeadline_.stop();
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
        progressMs_ = monotonicMs();
        socket_->skip(end + 4);
        const httprequest::Head head = httprequest::parse(ahead.left(end));
        ++answered_;
        send(httprequest::answer(head, metrics_()), head.method == "HEAD");
    }
}

void HttpConnection::send(const httprequest::Response &response, bool headOnly)
{
    socket_->write(httprequest::statusAndHeaders(response));
    if (!headOnly)
        socket_->write(response.body);   // shared with the body's other readers, not copied
    writeDeadline_.start();
    if (!response.close)
        return;
    closing_ = true;
    headDeadline_.stop();
    socket_->readAll();   // nothing more is read once the answer says close
    socket_->disconnectFromHost();   // once what is written has gone
}

void HttpConnection::refuse(int status)
{
    send(refusal(status), false);
}

void HttpConnection::finish()
{
    if (finished_)
        return;
    finished_ = true;
    silence_.stop();
    headDeadline_.stop();
    writeDeadline_.stop();
    emit finished();
    deleteLater();
}

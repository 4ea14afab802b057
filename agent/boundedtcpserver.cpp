#include "agent/boundedtcpserver.h"

#include <QTcpSocket>

void BoundedTcpServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    socket->setReadBufferSize(readLimit_);   // before it reads its first byte
    socket->setSocketDescriptor(descriptor);
    addPendingConnection(socket);
}

/*
 * Accepts local connections on any free port and parents each socket to the server, so it stays
 * open unanswered.
 */
#include "support/SilentServer.h"

#include <QTcpSocket>

SilentServer::SilentServer()
{
    listen(QHostAddress::LocalHost);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* peer = nextPendingConnection())
            peer->setParent(this);
    });
}

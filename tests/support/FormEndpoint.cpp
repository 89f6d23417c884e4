/*
 * Serves as a loopback HTTP endpoint that parses requests by hand. The server's newConnection
 * handler wires each socket to read(), which gathers bytes in a dynamic "buffer" property until
 * the head and the Content-Length body are in, then appends one Request and emits requestRecorded.
 * The public status field decides whether a short "received" answer goes out and the socket is
 * closed, or nothing is sent. The socket properties "recorded" and "answered" hold each
 * connection's state, so a client that leaves after being recorded but before an answer counts in
 * droppedByClient.
 */
#include "support/FormEndpoint.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

FormEndpoint::FormEndpoint()
    : m_server(new QTcpServer(this))
{
    // Port 0 lets the system pick a free port, which port() and baseAddress() report afterwards; a
    // failed listen only warns.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qWarning("the form endpoint cannot listen on 127.0.0.1");
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // Takes every pending connection, since one newConnection signal can stand for several.
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            socket->setProperty("answered", false);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // Only a connection whose request was recorded but got no answer counts; one
                // closed before its head was complete does not.
                if (!socket->property("answered").toBool() && socket->property("recorded").toBool())
                    ++droppedByClient;
                socket->deleteLater();
            });
        }
    });
}

FormEndpoint::~FormEndpoint() = default;

quint16 FormEndpoint::port() const
{
    return m_server->serverPort();
}

QString FormEndpoint::baseAddress() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void FormEndpoint::read(QTcpSocket* socket)
{
    // Bytes are kept on the socket between readyRead calls, because a request may arrive in
    // several pieces.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    // Once recorded, later data on the connection is stored but never parsed, so each connection
    // yields at most one Request.
    if (headerEnd < 0 || socket->property("recorded").toBool())
        return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    Request request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    qsizetype length = 0;
    for (const QByteArray& raw : lines.mid(1)) {
        const QByteArray line = raw.trimmed();
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length")
            length = value.toLongLong();
        else if (name == "content-type")
            request.contentType = value;
    }
    // For example, a head ending at offset 100 with Content-Length 12 needs 116 bytes: 100, plus 4
    // for the blank line, plus 12.
    if (buffer.size() < headerEnd + 4 + length)
        return; // the rest of the body is still on its way
    request.body = buffer.mid(headerEnd + 4, length);
    socket->setProperty("recorded", true);
    requests.append(request);
    Q_EMIT requestRecorded();
    // With status 0 the socket stays open and unanswered until the client disconnects.
    if (status == 0)
        return;
    socket->setProperty("answered", true);
    const QByteArray text = "received";
    socket->write("HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: text/plain\r\nContent-Length: "
                  + QByteArray::number(text.size()) + "\r\nConnection: close\r\n\r\n" + text);
    socket->disconnectFromHost();
}

QList<QPair<QString, QString>> FormEndpoint::decodeForm(const QByteArray& body)
{
    QList<QPair<QString, QString>> pairs;
    if (body.isEmpty())
        return pairs;
    const auto decode = [](QByteArray part) {
        part.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
    };
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        // A pair with no '=' gets an empty value: "a=1&b" gives (a, "1") and (b, "").
        pairs.append({decode(pair.left(equals)), decode(equals < 0 ? QByteArray() : pair.mid(equals + 1))});
    }
    return pairs;
}

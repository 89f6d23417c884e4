#include "support/LocalWebServer.h"
#include "support/TestCa.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

LocalWebServer::LocalWebServer(Kind kind)
    : m_kind(kind)
{
    if (kind == Https) {
        auto* server = new QSslServer;
        server->setSslConfiguration(TestCa::instance().serverConfiguration());
        m_server.reset(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    m_server->listen(QHostAddress::LocalHost, 0);
    const auto take = [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection())
            accept(socket);
    };
    // A TLS connection is pending once its handshake is done.
    if (kind == Https)
        connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, take);
    else
        connect(m_server.get(), &QTcpServer::newConnection, this, take);
}

LocalWebServer::~LocalWebServer() = default;

bool LocalWebServer::isListening() const
{
    return m_server->isListening();
}

quint16 LocalWebServer::port() const
{
    return m_server->serverPort();
}

QString LocalWebServer::base() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_kind == Https ? "https" : "http").arg(port());
}

void LocalWebServer::route(const QString& path, const Response& response)
{
    m_routes.insert(path, response);
}

LocalWebServer::Response LocalWebServer::page(const QByteArray& body, int status, const QByteArray& contentType)
{
    Response response;
    response.status = status;
    response.body = body;
    response.headers = {{"Content-Type", contentType}};
    return response;
}

LocalWebServer::Response LocalWebServer::redirect(const QString& location, int status)
{
    Response response;
    response.status = status;
    response.headers = {{"Location", location.toUtf8()}};
    response.body = "moved";
    return response;
}

void LocalWebServer::accept(QTcpSocket* socket)
{
    ++m_open;
    auto buffer = std::make_shared<QByteArray>();
    auto answered = std::make_shared<bool>(false);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        --m_open;
        socket->deleteLater();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, answered] {
        *buffer += socket->readAll();
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (*answered || end < 0)
            return;
        *answered = true;
        answer(socket, buffer->left(end));
    });
}

void LocalWebServer::answer(QTcpSocket* socket, const QByteArray& head)
{
    // "GET /path HTTP/1.1", or the absolute form a proxy may pass on.
    const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
    QString target = words.size() > 1 ? QString::fromLatin1(words.at(1)) : QString();
    if (!target.startsWith(QLatin1Char('/')))
        target = QUrl(target).path();
    const QString path = QUrl(target).path();
    requests.append(path);

    Response response = m_routes.value(path, page("not found", 404, "text/plain"));
    if (response.hang)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Answer\r\n";
    for (const auto& [name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    if (response.announceLength && !response.neverEnd)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += response.body;
    socket->write(out);
    if (!response.neverEnd) {
        socket->disconnectFromHost();
        return;
    }
    auto* more = new QTimer(socket);
    more->setInterval(5);
    connect(more, &QTimer::timeout, socket, [socket] { socket->write(QByteArray(16 * 1024, 'x')); });
    more->start();
}

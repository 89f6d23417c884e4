/*
 * Runs a loopback HTTP or HTTPS server whose answers a test scripts per path, including
 * deliberately broken ones. Each accepted socket shares a buffer and read/answered flags with its
 * handlers; readyRead waits for the whole head and Content-Length body, then answer() records the
 * request, picks a Response through respond() and writes it in one of several shapes: whole, in
 * timed pieces, not at all, stalled, or endlessly through feed(). bodyBytesSent adds up the body
 * bytes written, and droppedByClient counts requests read but unanswered when the client closed.
 */
#include "support/LocalWebServer.h"
#include "support/TestCa.h"
#include "support/TimeBounds.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

namespace {
// The value of one header of a request head, or empty.
QByteArray headerValue(const QByteArray& head, const QByteArray& name)
{
    // The request line is skipped and names compare lower-cased, so callers pass lower-case names;
    // the first matching header wins.
    for (const QByteArray& raw : head.split('\n').mid(1)) {
        const QByteArray line = raw.trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}
} // namespace

LocalWebServer::LocalWebServer(Kind kind)
    : m_kind(kind)
{
    if (kind == Https) {
        auto* server = new QSslServer;
        // The server's certificate and key come from the shared test authority.
        server->setSslConfiguration(TestCa::instance().serverConfiguration());
        // Qt drops a handshake after 5 s, which a busy machine can reach: the client's own bounds are
        // what the tests watch, so this server waits longer than any test does.
        server->setHandshakeTimeout(int(2 * kExchangeWaitMs));
        m_server.reset(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    // Port 0 lets the system choose; port() and base() report the chosen one.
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

// An exact route wins over "*"; with neither, the answer is a 404 "not found" page.
LocalWebServer::Response LocalWebServer::respond(const QString& path) const
{
    // "*" answers every path it is given for (a proxy's CONNECT among them).
    return m_routes.value(path, m_routes.value(QStringLiteral("*"), page("not found", 404, "text/plain")));
}

LocalWebServer::Response LocalWebServer::misbehaving(Response::Misbehaviour how, const QByteArray& body)
{
    Response response = page(body, 200, "text/plain");
    response.misbehaviour = how;
    return response;
}

LocalWebServer::Response LocalWebServer::hanging()
{
    Response response;
    response.hang = true;
    return response;
}

QList<QPair<QString, QString>> LocalWebServer::decodeForm(const QByteArray& body)
{
    QList<QPair<QString, QString>> pairs;
    if (body.isEmpty())
        return pairs;
    // An encoder writes nothing else raw: a blank goes as "+", everything else as "%XX".
    for (const char c : body) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || QByteArrayView("-._~*%+&=").contains(c);
        // Any other byte means the body is not form-encoded, and the result is an empty list, the
        // same as for an empty body.
        if (!plain)
            return {};
    }
    const auto decode = [](QByteArray part) {
        part.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
    };
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        // A pair without '=' gets an empty value: "a=1&b" gives (a, "1") and (b, "").
        pairs.append({decode(pair.left(equals)), decode(equals < 0 ? QByteArray() : pair.mid(equals + 1))});
    }
    return pairs;
}

void LocalWebServer::accept(QTcpSocket* socket)
{
    // m_open counts connections still open; the disconnected handler takes each one off again.
    ++m_open;
    // Shared pointers let both handlers below see the same buffer and flags for this one socket.
    auto buffer = std::make_shared<QByteArray>();
    // Read: the whole request is in. Answered: a response went out.
    auto read = std::make_shared<bool>(false);
    auto answered = std::make_shared<bool>(false);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket, read, answered] {
        --m_open;
        if (*read && !*answered)
            ++droppedByClient;
        socket->deleteLater();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, read, answered] {
        *buffer += socket->readAll();
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        // After the first complete request, further data is buffered but never answered.
        if (*read || end < 0)
            return;
        const QByteArray head = buffer->left(end);
        const qsizetype length = headerValue(head, "content-length").toLongLong();
        if (buffer->size() < end + 4 + length)
            return; // the rest of the body is still on its way
        *read = true;
        *answered = answer(socket, head, buffer->mid(end + 4, length));
    });
}

bool LocalWebServer::answer(QTcpSocket* socket, const QByteArray& head, const QByteArray& body)
{
    // "GET /path HTTP/1.1", or the absolute form a proxy may pass on.
    const QList<QByteArray> words = head.left(head.indexOf('\n')).trimmed().split(' ');
    const Request request{words.value(0), words.value(1), headerValue(head, "content-type"), body,
                          headerValue(head, "accept-encoding")};
    received.append(request);

    QString target = QString::fromLatin1(request.path);
    if (!target.startsWith(QLatin1Char('/')))
        target = QUrl(target).path();
    const QString path = QUrl(target).path();
    requests.append(path);

    const Response response = respond(path);
    // Nothing is written and the socket stays open until the client goes away.
    if (response.hang)
        return false;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Answer\r\n";
    for (const auto& [name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    using M = Response;
    const M::Misbehaviour how = response.misbehaviour;
    // The head never ends: EndlessHeaderLine keeps one header value growing by 16 KiB per tick,
    // EndlessHeaderLines adds sixteen 1000-byte filler headers per tick.
    if (how == M::EndlessHeaderLine || how == M::EndlessHeaderLines) {
        out += how == M::EndlessHeaderLine ? "X-Endless: " : "";
        socket->write(out);
        const QByteArray more = how == M::EndlessHeaderLine ? QByteArray(16 * 1024, 'h')
                                                              : QByteArray("X-Filler: " + QByteArray(1000, 'h') + "\r\n")
                                                                    .repeated(16);
        feed(socket, 5, [more] { return more; });
        return true;
    }
    if (how == M::EndlessChunk || how == M::EndlessChunks || how == M::Flood) {
        out += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        socket->write(out);
        // The body again and again, at least 16 KiB a piece.
        const QByteArray body = response.body.isEmpty() ? QByteArray("x") : response.body;
        // A 4-byte body, for example, repeats 16384 / 4 = 4096 times into one 16384-byte piece.
        const QByteArray piece = body.repeated(qMax(qsizetype(1), 16 * 1024 / body.size()));
        if (how == M::EndlessChunk)
            socket->write("ffffffffffff\r\n");
        const QByteArray chunk = how == M::EndlessChunk ? piece
                                                        : QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        // Only payload bytes are counted, not the chunk framing.
        const auto next = [this, chunk, n = piece.size()] {
            bodyBytesSent += n;
            return chunk;
        };
        if (how != M::Flood) {
            feed(socket, 5, next);
            return true;
        }
        // More goes out each time some has, so the client never finds the connection drained.
        const auto topUp = [socket, next] {
            while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 1024 * 1024)
                socket->write(next());
        };
        // Each write that leaves the buffer tops it back up to 1 MiB, on top of the first fill
        // right after this.
        connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
        topUp();
        return true;
    }
    if (how == M::Drip) {
        out += "Connection: close\r\n\r\n";
        socket->write(out);
        auto at = std::make_shared<qsizetype>(0);
        const QByteArray body = response.body.isEmpty() ? QByteArray("x") : response.body;
        // One byte per interval, cycling through the body: "ab" goes out as a, b, a, b and so on.
        feed(socket, response.dripInterval, [this, body, at] {
            ++bodyBytesSent;
            return body.mid((*at)++ % body.size(), 1);
        });
        return true;
    }
    if (how == M::Stall) {
        // The full length is announced but only the first stallAfter bytes are sent, and the
        // connection is left open.
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
        out += response.body.left(response.stallAfter);
        bodyBytesSent += qMin(response.body.size(), response.stallAfter);
        socket->write(out);
        return true;
    }
    // A neverEnd response carries no length, since its body keeps growing.
    if (response.announceLength && !response.neverEnd)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (response.pieces > 1 && !response.neverEnd) {
        const QByteArray body = response.body;
        // The piece size rounds up: a 10-byte body in 3 pieces gives 4, then 4 and 2.
        const qsizetype piece = qMax(qsizetype(1), (body.size() + response.pieces - 1) / response.pieces);
        socket->write(out + body.left(piece));
        bodyBytesSent += qMin(piece, body.size());
        // The timer is a child of the socket, so it goes when the socket is deleted.
        auto* more = new QTimer(socket);
        connect(more, &QTimer::timeout, socket, [this, socket, more, body, piece, at = piece]() mutable {
            socket->write(body.mid(at, piece));
            // The last piece may be short: with at = 8 in that example, 2 bytes are counted, not
            // 4.
            bodyBytesSent += qMax(qsizetype(0), qMin(piece, body.size() - at));
            at += piece;
            if (at >= body.size()) {
                more->stop();
                // The connection closes right after the last piece.
                socket->disconnectFromHost();
            }
        });
        more->start(response.pieceInterval);
        return true;
    }
    out += response.body;
    bodyBytesSent += response.body.size();
    socket->write(out);
    if (!response.neverEnd) {
        socket->disconnectFromHost();
        return true;
    }
    // After the whole body, 16 KiB of 'x' follow on every tick for as long as the connection
    // lives.
    feed(socket, 5, [this] {
        bodyBytesSent += 16 * 1024;
        return QByteArray(16 * 1024, 'x');
    });
    return true;
}

void LocalWebServer::feed(QTcpSocket* socket, int interval, std::function<QByteArray()> next)
{
    // Written as the client reads: no more than a few pieces wait in this process at any time.
    auto* more = new QTimer(socket);
    more->setInterval(interval);
    connect(more, &QTimer::timeout, socket, [socket, next] {
        // A tick writes nothing while 256 KiB or more is still waiting to go out, so pieces pile
        // up only as fast as the client reads.
        if (socket->bytesToWrite() < 256 * 1024)
            socket->write(next());
    });
    more->start();
}

#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

// A small HTTP or HTTPS server on 127.0.0.1 inside the test process, answering from a table of paths.
// HTTPS uses a certificate of the test CA (TestCa), which the process is made to trust.
// Each request is also kept whole, exactly as it came, for tests that check what the program sent.
class LocalWebServer : public QObject {
    Q_OBJECT
public:
    struct Response {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // false: no Content-Length; the body ends when the connection closes.
        bool announceLength = true;
        // Keeps sending bytes until the client goes away.
        bool neverEnd = false;
        // Reads the request and never answers.
        bool hang = false;
        // A plain answer sent in this many equal pieces of its body, the first with the head, then one
        // every pieceInterval ms: a slow but steady server, or one that pauses.
        int pieces = 1;
        int pieceInterval = 0;
        // What a broken proxy, a captive portal or a hostile host sends instead of a plain answer.
        enum Misbehaviour {
            Plain,
            EndlessChunk,       // chunked: one chunk announcing ffffffffffff bytes, then data for ever
            EndlessChunks,      // chunked: well-formed chunks of the body for ever
            Flood,              // as EndlessChunks, but as fast as the client reads: never a pause
            EndlessHeaderLine,  // a header line that never ends
            EndlessHeaderLines, // header lines for ever (64 MB and more)
            Drip,               // the body one byte every dripInterval ms, for ever
            Stall,              // the head (Content-Length of the whole body), stallAfter bytes, then silence
        };
        Misbehaviour misbehaviour = Plain;
        int dripInterval = 100;
        qsizetype stallAfter = 0;
    };
    static Response misbehaving(Response::Misbehaviour how, const QByteArray& body = QByteArray(16 * 1024, 'x'));

    // Body bytes written so far, over every connection.
    qint64 bodyBytesSent = 0;

    // One request as it came: the target as written on the request line, and the body bytes.
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray contentType;
        QByteArray body;
        QByteArray acceptEncoding;
    };

    enum Kind { Http, Https };
    explicit LocalWebServer(Kind kind = Http);
    ~LocalWebServer() override;

    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>" or "https://...".
    QString base() const;
    QString url(const QString& path) const { return base() + path; }

    // The path "*" stands for every path without a route of its own.
    void route(const QString& path, const Response& response);
    static Response page(const QByteArray& body, int status = 200, const QByteArray& contentType = "text/xml");
    static Response redirect(const QString& location, int status = 302);
    // Reads the request and never answers, until the client goes away.
    static Response hanging();

    // Decodes an application/x-www-form-urlencoded body into its pairs, in order; nothing for a body
    // holding a byte that an encoder never writes raw (a blank among them).
    static QList<QPair<QString, QString>> decodeForm(const QByteArray& body);

    // The paths asked for, in order, and how many connections are still open.
    QStringList requests;
    int openConnections() const { return m_open; }
    // Every request whole, in order.
    QList<Request> received;
    // Connections the client closed after sending its request, while still waiting for an answer.
    int droppedByClient = 0;

private:
    // The answer to a path: from the table, or "not found".
    Response respond(const QString& path) const;

    void accept(QTcpSocket* socket);
    // Whether the answer was sent (false: the route hangs).
    bool answer(QTcpSocket* socket, const QByteArray& head, const QByteArray& body);
    // Writes next()'s bytes every interval ms for as long as the connection lasts.
    void feed(QTcpSocket* socket, int interval, std::function<QByteArray()> next);

    Kind m_kind;
    std::unique_ptr<QTcpServer> m_server;
    QHash<QString, Response> m_routes;
    int m_open = 0;
};

#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

class QTcpServer;
class QTcpSocket;

// A small HTTP or HTTPS server on 127.0.0.1 inside the test process, answering from a table of paths.
// HTTPS uses a certificate of the test CA (TestCa), which the process is made to trust.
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
    };

    enum Kind { Http, Https };
    explicit LocalWebServer(Kind kind = Http);
    ~LocalWebServer() override;

    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>" or "https://...".
    QString base() const;
    QString url(const QString& path) const { return base() + path; }

    void route(const QString& path, const Response& response);
    static Response page(const QByteArray& body, int status = 200, const QByteArray& contentType = "text/xml");
    static Response redirect(const QString& location, int status = 302);

    // The paths asked for, in order, and how many connections are still open.
    QStringList requests;
    int openConnections() const { return m_open; }

private:
    void accept(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& head);

    Kind m_kind;
    std::unique_ptr<QTcpServer> m_server;
    QHash<QString, Response> m_routes;
    int m_open = 0;
};

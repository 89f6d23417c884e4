#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
#include <QNetworkReply>

// The response headers of one reply, looked up by name (case ignored).
class InternetHeaders {
public:
    InternetHeaders() = default;
    explicit InternetHeaders(const QList<QPair<QByteArray, QByteArray>>& pairs) : m_pairs(pairs) {}
    QString Value(const QString& name) const;

private:
    QList<QPair<QByteArray, QByteArray>> m_pairs;
};

// An asynchronous HTTP client that fetches one address at a time into memory. Redirect answers are
// handed up like any other answer; the owner decides whether to follow them with another Get on the same
// socket, which keeps its proxy. Only https, or plain http to a loopback host, is ever requested, since
// what is fetched here may end up being run.
class HTTPSocket : public QObject {
    Q_OBJECT
public:
    explicit HTTPSocket(QObject* parent = nullptr);
    ~HTTPSocket() override;

    // The HTTP proxy that every request of this socket goes through; empty address: a direct connection.
    QString HTTPProxyAddress;
    qint32 HTTPProxyPort = 0;

    // Starts a GET of the address. An address that may not be fetched ends in Error right away.
    void Get(const QString& address);
    // Follows a redirect answer: a relative location is taken against the address last requested; a
    // move from https to plain http, or to any other scheme, ends in Error.
    void FollowRedirect(const QString& location);
    // Ends a transfer in progress without any event.
    void Close();
    bool isBusy() const { return m_reply; }
    // The address of the request in progress or last made.
    QUrl currentUrl() const { return m_url; }

    // A body that grows past this many bytes stops arriving at once: the transfer ends, PageReceived
    // hands up the bytes up to the bound, and bodyCutOff() tells so (negative: no bound).
    void setMaximumBodyLength(qint64 bytes) { m_maxBody = bytes; }
    bool bodyCutOff() const { return m_cutOff; }
    // Streaming: the body is not kept; each piece goes out in DataReceived as it arrives, and
    // PageReceived carries an empty body.
    void setStreaming(bool on) { m_streaming = on; }
    // A transfer that receives nothing for this long ends in Error (LostConnection); 0: never.
    void setIdleTimeout(int milliseconds) { m_idleTimeout = milliseconds; }
    int idleTimeout() const { return m_idleTimeout; }

    // Whether this program fetches the address at all: https, or http to a loopback host.
    static bool isAllowedAddress(const QUrl& url);

    // Error codes the socket reports, besides those of the network library.
    enum { LostConnection = 102, UnresolvedHost = 103 };

Q_SIGNALS:
    // A complete answer, whatever its status.
    void PageReceived(const QString& url, int httpStatus, const InternetHeaders& headers, const QByteArray& content);
    // totalBytes is -1 while the answer announces no size. At most every 50 ms, and at the end.
    void ReceiveProgress(qint64 bytesReceived, qint64 totalBytes);
    // A piece of the body while streaming, with the answer's status. data lives only during the call.
    void DataReceived(int httpStatus, const QByteArray& data);
    // No answer: the connection failed, or the address may not be fetched. text describes it.
    void Error(int code, const QString& text);

private:
    void start(const QUrl& url);
    void finished();
    // Takes what the reply holds, up to the bound; false when the transfer ended meanwhile.
    bool take(QNetworkReply* reply);
    void fail(int code, const QString& text);
    QNetworkProxy proxy() const;

    QNetworkAccessManager* m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    QUrl m_url;
    QByteArray m_body;
    // Where streamed pieces are read to, kept from one to the next.
    QByteArray m_piece;
    QElapsedTimer m_progressClock;
    qint64 m_maxBody = -1;
    qint64 m_received = 0;
    bool m_cutOff = false;
    bool m_streaming = false;
    int m_idleTimeout = 0;
    // Raised by every Get and Close, so that a failure queued for an earlier request is dropped.
    quint64 m_generation = 0;
};

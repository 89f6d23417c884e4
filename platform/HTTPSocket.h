#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

// The response headers of one reply, looked up by name (case ignored).
class InternetHeaders {
public:
    InternetHeaders() = default;
    explicit InternetHeaders(const QList<QPair<QByteArray, QByteArray>>& pairs) : m_pairs(pairs) {}
    QString Value(const QString& name) const;

private:
    QList<QPair<QByteArray, QByteArray>> m_pairs;
};

// An asynchronous HTTP client (libcurl, on the network thread of CurlMulti) that fetches one address at
// a time into memory. Its signals come on its own thread, from its event loop, never inside a call of
// the owner's; a slot may close, delete or reuse the socket. Redirect answers are handed up like any
// other answer; the owner decides whether to follow them with another Get on the same socket, which
// keeps its proxy. Only https, or plain http to a loopback host, is ever requested, since what is
// fetched here may end up being run. Every answer is read in bounded memory: the body is counted as it
// is delivered (after decompression), the headers are bounded, and every phase has a time.
class HTTPSocket : public QObject {
    Q_OBJECT
public:
    explicit HTTPSocket(QObject* parent = nullptr);
    ~HTTPSocket() override;

    // The HTTP proxy that every request of this socket goes through; empty address: a direct connection
    // (the proxy variables of the environment are not read here).
    QString HTTPProxyAddress;
    qint32 HTTPProxyPort = 0;
    // Takes the desktop's proxy for the address (SystemProxy): asked beside the network thread as the
    // next request starts, as finding it out can take long (libproxy may fetch a PAC file), then kept in
    // HTTPProxyAddress and HTTPProxyPort for the requests after. The answer holds for that address only:
    // a redirect asks again for its own, and so does the next call, in place of the answer kept. Invalid
    // address: no question. A proxy set by hand in HTTPProxyAddress goes before it.
    void useSystemProxyFor(const QUrl& address);

    // Starts a GET of the address. An address that may not be fetched ends in Error right away.
    void Get(const QString& address);
    // Starts a POST of body, of the given content type, to the address.
    void Post(const QString& address, const QByteArray& contentType, const QByteArray& body);
    // Follows a redirect answer: a relative location is taken against the address last requested; a
    // move from https to plain http, or to any other scheme, ends in Error.
    void FollowRedirect(const QString& location);
    // Ends a transfer in progress without any event.
    void Close();
    bool isBusy() const { return m_link != nullptr; }
    // The address of the request in progress or last made.
    QUrl currentUrl() const { return m_url; }

    // A body that grows past this many bytes stops arriving at once: the transfer ends, PageReceived
    // hands up the bytes up to the bound, and bodyCutOff() tells so (negative: no bound).
    void setMaximumBodyLength(qint64 bytes) { m_maxBody = bytes; }
    bool bodyCutOff() const { return m_cutOff; }
    // The length the body must have, when the owner knows it: an answer announcing a longer body is
    // cut off before any of it comes (0 or less: not known).
    void setKnownLength(qint64 bytes) { m_knownLength = bytes; }
    // Streaming: the body is not kept; each piece goes out in DataReceived as it arrives, and
    // PageReceived carries an empty body.
    void setStreaming(bool on) { m_streaming = on; }
    // A transfer that receives (next to) nothing for this long, under one byte a second, ends in Error
    // (LostConnection); 0: never. Counted in whole seconds, at least one.
    void setIdleTimeout(int milliseconds) { m_idleTimeout = milliseconds; }
    int idleTimeout() const { return m_idleTimeout; }
    // A transfer still running this long after its request ends in Error (LostConnection), whatever
    // trickles in; 0: never.
    void setDeadline(int milliseconds) { m_deadline = milliseconds; }
    int deadline() const { return m_deadline; }

    // Whether gzip and deflate are announced and decoded (the default); an answer in any other
    // encoding then fails. Off: nothing is announced and the body is handed up as sent.
    void setContentDecoding(bool on) { m_decoding = on; }
    // The MD5 of the streamed body of the last complete answer, as 16 bytes.
    QByteArray bodyDigest() const { return m_digest; }

    // Whether this program fetches the address at all: https, or http to a loopback host.
    static bool isAllowedAddress(const QUrl& url);
    // Certificate authorities (PEM) trusted besides the system's by every transfer started from now on.
    static void trustAuthorities(const QByteArray& pem);
    // For the tests: the idle and deadline times of every transfer started from now on run divisor times
    // shorter, so that a test sees the owners' real times end a transfer; reaching the server keeps its
    // time as set. 1: as set.
    static void setTimeScaleForTests(int divisor);

    // The bound on the headers of one answer, all lines together.
    static constexpr qint64 kHeaderLimit = 64 * 1024;
    // What is announced in Accept-Encoding: the encodings that are decompressed and counted as delivered.
    static constexpr const char* kEncodings = "gzip, deflate";
    // A transfer that has not reached its server (name lookup, connection, proxy, TLS) after this long,
    // or after its time without data when that is shorter, ends in Error (LostConnection).
    static constexpr int kConnectTimeout = 60 * 1000;

    // Error codes the socket reports.
    enum {
        NoDrivers = 100,       // the network library could not be loaded
        LostConnection = 102,  // refused, closed, silent, too slow, too long or malformed
        UnresolvedHost = 103,
        RefusedAddress = 301,  // an address this program does not fetch
    };

Q_SIGNALS:
    // A complete answer, whatever its status.
    void PageReceived(const QString& url, int httpStatus, const InternetHeaders& headers, const QByteArray& content);
    // totalBytes is -1 while the answer announces no size. At most every 50 ms, and at the end.
    void ReceiveProgress(qint64 bytesReceived, qint64 totalBytes);
    // A piece of the body while streaming, with the answer's status. data lives only during the call.
    void DataReceived(int httpStatus, const QByteArray& data);
    // No complete answer: the connection failed or ended early, or the address may not be fetched.
    // text describes it.
    void Error(int code, const QString& text);

public:
    // What the network thread shares with the socket for one transfer.
    struct Link;

protected:
    bool event(QEvent* event) override;

private:
    struct Delivery;
    friend struct HTTPSocketCallbacks;
    void start(const QUrl& url, const QByteArray* contentType = nullptr, const QByteArray* body = nullptr);
    // Hands up what the network thread has for this socket.
    void deliver();
    void fail(int code, const QString& text);
    // Lets the running transfer go.
    void release();
    // Whether the proxy now set is the desktop's answer for an earlier address.
    bool proxyIsDesktops() const;

    std::shared_ptr<Link> m_link;
    QUrl m_url;
    QUrl m_systemProxyFor;
    // The desktop's answer kept in HTTPProxyAddress and HTTPProxyPort (empty host: a direct connection).
    std::optional<QPair<QString, qint32>> m_desktopProxy;
    qint64 m_maxBody = -1;
    qint64 m_knownLength = 0;
    bool m_cutOff = false;
    bool m_streaming = false;
    bool m_decoding = true;
    int m_idleTimeout = 0;
    int m_deadline = 0;
    QByteArray m_digest;
    // Raised by every Get and Close, so that a failure queued for an earlier request is dropped.
    quint64 m_generation = 0;
};

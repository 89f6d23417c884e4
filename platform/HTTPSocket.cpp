#include "platform/HTTPSocket.h"
#include "platform/CurlLibrary.h"
#include "platform/CurlMulti.h"
#include "platform/MakerAddress.h"
#include "platform/Md5Digest.h"
#include "platform/SystemProxy.h"
#include "platform/TextEquality.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <sys/socket.h>

QString InternetHeaders::Value(const QString& name) const
{
    for (const auto& [key, value] : m_pairs)
        if (textEquals(QString::fromLatin1(key), name))
            return QString::fromLatin1(value);
    return QString();
}

namespace {
// The progress goes up no more often than this (and once the body is complete).
constexpr qint64 kProgressInterval = 50;
// Streamed bytes the network thread reads ahead of the owner; past this the transfer pauses.
constexpr qint64 kBacklog = 4 * 1024 * 1024;
// What curl reads in one piece of a streamed body.
constexpr long kStreamPiece = 128 * 1024;

const QEvent::Type kDeliveryEvent = QEvent::Type(QEvent::registerEventType());

std::mutex g_authoritiesMutex;
QByteArray g_authorities;
std::atomic<int> g_timeScale{1};

// Why a transfer was ended by us rather than by curl.
enum class Reason { None, HeadersTooLong, Encoding, Connect };

// The proxy as curl takes it; an IPv6 address in brackets.
QByteArray proxyUrl(const QString& address, int port)
{
    const QString host = address.contains(QLatin1Char(':')) && !address.startsWith(QLatin1Char('['))
        ? QLatin1Char('[') + address + QLatin1Char(']')
        : address;
    return "http://" + host.toUtf8() + ':' + QByteArray::number(port > 0 ? port : 80);
}
} // namespace

// One event for the owner: progress, a piece of a streamed body, or the end.
struct HTTPSocket::Delivery {
    // Proxy: the desktop's proxy found for the socket (host in text, port in status; no host: none).
    enum Kind { Progress, Data, Page, Failure, Proxy } kind = Progress;
    int status = 0;
    QByteArray data;
    qint64 received = 0;
    qint64 total = -1;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool cutOff = false;
    QByteArray digest;
    int code = 0;
    QString text;
};

// One transfer, shared by the socket and the network thread.
struct HTTPSocket::Link : std::enable_shared_from_this<HTTPSocket::Link> {
    // Shared, under mutex.
    std::mutex mutex;
    HTTPSocket* socket = nullptr; // nullptr once the socket has let the transfer go
    std::deque<Delivery> queue;
    qint64 queued = 0;
    bool posted = false;
    bool paused = false;
    std::atomic<bool> gone{false};

    // Set by the owner before the transfer starts.
    QByteArray url;
    QByteArray proxy;
    // The address whose proxy the desktop is asked for first, when valid.
    QUrl proxyQuestion;
    bool post = false;
    QByteArray postType;
    QByteArray postBody;
    qint64 maxBody = -1;
    qint64 knownLength = 0;
    bool streaming = false;
    bool decoding = true;
    int idleTimeout = 0;
    int deadline = 0;
    int connectLimit = kConnectTimeout;
    QByteArray authorities;

    // The network thread's own.
    const CurlLibrary* library = nullptr;
    CURL* easy = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* requestHeaders = nullptr;
    int status = 0;
    qint64 headerBytes = 0;
    bool headersDone = false;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray encoding;
    QByteArray body;
    qint64 received = 0;
    bool cutOff = false;
    bool connected = false;
    Reason reason = Reason::None;
    QElapsedTimer clock;
    QElapsedTimer progressClock;
    Md5Digest digest;

    // A transfer still running at the end of the run goes with its handle.
    ~Link() { letGoHeaders(); }
    // On the network thread, once curl is done with the handle.
    void letGoHeaders()
    {
        if (requestHeaders)
            library->slist_free_all(std::exchange(requestHeaders, nullptr));
    }
    int connectTimeout() const { return connectLimit; }
    void begin(CurlMulti& multi);
    void start(CurlMulti& multi);
    // The transfer cannot start: the library or the thread is missing.
    void failed(const QString& text);
    bool header(const char* data, size_t size);
    size_t write(const char* data, size_t size);
    bool progress();
    void finish(int result);
    void push(Delivery delivery);
    qint64 total() const
    {
        curl_off_t length = -1;
        library->easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        return length > 0 ? length : -1;
    }
};

struct HTTPSocketCallbacks {
    static size_t header(char* data, size_t size, size_t count, void* user)
    {
        return static_cast<HTTPSocket::Link*>(user)->header(data, size * count) ? size * count : 0;
    }
    static size_t body(char* data, size_t size, size_t count, void* user)
    {
        return static_cast<HTTPSocket::Link*>(user)->write(data, size * count);
    }
    static int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<HTTPSocket::Link*>(user)->progress() ? 0 : 1;
    }
    static curl_socket_t openSocket(void*, curlsocktype, curl_sockaddr* address)
    {
        // Nothing the program starts (the installer, its opener) inherits a connection.
        return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }
};

void HTTPSocket::Link::push(Delivery delivery)
{
    std::lock_guard lock(mutex);
    if (!socket)
        return;
    queued += delivery.data.size();
    queue.push_back(std::move(delivery));
    if (!posted) {
        posted = true;
        QCoreApplication::postEvent(socket, new QEvent(kDeliveryEvent));
    }
}

void HTTPSocket::Link::failed(const QString& text)
{
    Delivery failure;
    failure.kind = Delivery::Failure;
    failure.code = NoDrivers;
    failure.text = text;
    push(std::move(failure));
}

void HTTPSocket::Link::begin(CurlMulti& multi)
{
    if (gone)
        return;
    library = multi.library();
    if (!library) {
        failed(CurlLibrary::failure());
        return;
    }
    if (proxyQuestion.isValid()) {
        // The desktop may take long to answer (a PAC file fetched): it is asked beside the network
        // thread, whose other transfers go on meanwhile, and this one starts with the answer.
        CurlMulti* network = &multi;
        multi.aside([link = shared_from_this(), network, question = std::exchange(proxyQuestion, QUrl())] {
            if (link->gone)
                return;
            const std::optional<SystemProxy::HttpProxy> found = SystemProxy::httpProxyFor(question);
            Delivery answer;
            answer.kind = Delivery::Proxy;
            if (found && !found->host.isEmpty()) {
                answer.text = found->host;
                answer.status = found->port;
            }
            network->run([link, answer = std::move(answer)](CurlMulti& multi) mutable {
                if (!answer.text.isEmpty())
                    link->proxy = proxyUrl(answer.text, answer.status);
                link->push(std::move(answer));
                link->start(multi);
            });
        });
        return;
    }
    start(multi);
}

void HTTPSocket::Link::start(CurlMulti& multi)
{
    if (gone)
        return;
    const CurlLibrary& curl = *library;
    easy = curl.easy_init();
    if (!easy) {
        failed(HTTPSocket::tr("The network library (libcurl) could not be loaded"));
        return;
    }
    const auto set = [&curl, this](CURLoption option, auto value) { curl.easy_setopt(easy, option, value); };
    set(CURLOPT_URL, url.constData());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects come back to the owner, which follows them by its own rules; curl follows none.
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(CURLOPT_MAXREDIRS, 5L);
    set(CURLOPT_NOSIGNAL, 1L);
    // Letting a transfer go never waits for a name lookup still running.
    set(CURLOPT_QUICK_EXIT, 1L);
    set(CURLOPT_ERRORBUFFER, error);
    if (decoding) {
        set(CURLOPT_ACCEPT_ENCODING, kEncodings);
    } else {
        set(CURLOPT_ACCEPT_ENCODING, static_cast<const char*>(nullptr));
        set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    }
    // The socket's own proxy or none; curl never reads the proxy variables of the environment here.
    set(CURLOPT_PROXY, proxy.constData());
    set(CURLOPT_NOPROXY, "");
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!authorities.isEmpty()) {
        QByteArray pem;
        char* bundle = nullptr;
        if (curl.easy_getinfo(easy, CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle) {
            QFile file(QFile::decodeName(bundle));
            if (file.open(QIODevice::ReadOnly))
                pem = file.readAll() + '\n';
        }
        pem += authorities;
        curl_blob blob{pem.data(), size_t(pem.size()), CURL_BLOB_COPY};
        set(CURLOPT_CAINFO_BLOB, &blob);
    }
    // Reaching the server (lookup, connection, a proxy's CONNECT, TLS) has its own bound; the
    // progress callback holds it too while curl reads a proxy's answer inside one call.
    set(CURLOPT_CONNECTTIMEOUT_MS, long(connectTimeout()));
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &HTTPSocketCallbacks::progress);
    set(CURLOPT_XFERINFODATA, this);
    set(CURLOPT_OPENSOCKETFUNCTION, &HTTPSocketCallbacks::openSocket);
    if (idleTimeout > 0) {
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        set(CURLOPT_LOW_SPEED_TIME, long(qMax(1, (idleTimeout + 999) / 1000)));
    }
    if (deadline > 0)
        set(CURLOPT_TIMEOUT_MS, long(deadline));
    if (knownLength > 0)
        set(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(knownLength));
    if (streaming)
        set(CURLOPT_BUFFERSIZE, kStreamPiece);
    set(CURLOPT_HEADERFUNCTION, &HTTPSocketCallbacks::header);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &HTTPSocketCallbacks::body);
    set(CURLOPT_WRITEDATA, this);
    if (post) {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody.size()));
        set(CURLOPT_COPYPOSTFIELDS, postBody.constData());
        requestHeaders = curl.slist_append(requestHeaders, ("Content-Type: " + postType).constData());
        // The body goes at once, without waiting for a "100 Continue".
        requestHeaders = curl.slist_append(requestHeaders, "Expect:");
        set(CURLOPT_HTTPHEADER, requestHeaders);
    }
    clock.start();
    // The link lives as long as curl may call back with it.
    const bool added = multi.add(easy, [link = shared_from_this()](int result) { link->finish(result); });
    if (!added) {
        easy = nullptr;
        letGoHeaders();
        failed(HTTPSocket::tr("The network library (libcurl) could not start the transfer"));
    }
}

bool HTTPSocket::Link::header(const char* data, size_t size)
{
    if (gone)
        return false;
    // A proxy's answer to CONNECT comes here too and counts against the same bound.
    headerBytes += qint64(size);
    if (headerBytes > kHeaderLimit) {
        reason = Reason::HeadersTooLong;
        return false;
    }
    const QByteArray line = QByteArray(data, qsizetype(size)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new answer (after a proxy's, a "100 Continue" or a "103"): its own headers only.
        headers.clear();
        encoding.clear();
        headersDone = false;
        status = line.split(' ').value(1).toInt();
        return true;
    }
    if (line.isEmpty()) {
        headersDone = true;
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return true;
    const QByteArray name = line.left(colon).trimmed();
    const QByteArray value = line.mid(colon + 1).trimmed();
    headers.append({name, value});
    if (decoding && name.compare("Content-Encoding", Qt::CaseInsensitive) == 0) {
        // curl would decode more than was announced (brotli, zstd), past what is counted here.
        for (const QByteArray& token : value.split(',')) {
            const QByteArray coding = token.trimmed().toLower();
            if (coding.isEmpty() || coding == "identity" || coding == "gzip" || coding == "x-gzip" || coding == "deflate")
                continue;
            encoding = coding;
            reason = Reason::Encoding;
            return false;
        }
    }
    return true;
}

size_t HTTPSocket::Link::write(const char* data, size_t size)
{
    if (gone)
        return 0;
    if (streaming) {
        // The owner is behind: curl keeps this piece and stops reading until it catches up.
        std::lock_guard lock(mutex);
        if (queued >= kBacklog) {
            paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
    }
    qint64 wanted = qint64(size);
    if (maxBody >= 0 && received + wanted > maxBody) {
        wanted = maxBody - received;
        cutOff = true;
    }
    if (wanted > 0) {
        received += wanted;
        if (streaming) {
            digest.addData(QByteArrayView(data, qsizetype(wanted)));
            Delivery piece;
            piece.kind = Delivery::Data;
            piece.status = status;
            piece.data = QByteArray(data, qsizetype(wanted));
            push(std::move(piece));
        } else {
            body.append(data, qsizetype(wanted));
        }
        if (!progressClock.isValid() || progressClock.hasExpired(kProgressInterval)) {
            progressClock.start();
            Delivery report;
            report.received = received;
            report.total = total();
            push(std::move(report));
        }
    }
    // Past the bound: curl stops reading here.
    return cutOff ? 0 : size;
}

bool HTTPSocket::Link::progress()
{
    if (gone)
        return false;
    // Called for every byte while curl reads a proxy's answer to CONNECT, so cheap until the bound.
    if (connected || !clock.hasExpired(connectTimeout()))
        return true;
    curl_off_t reached = 0;
    const bool secure = url.startsWith("https:");
    library->easy_getinfo(easy, secure ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T, &reached);
    connected = reached > 0;
    if (!connected)
        reason = Reason::Connect;
    return connected;
}

void HTTPSocket::Link::finish(int result)
{
    const CurlLibrary& curl = *library;
    long httpStatus = 0;
    curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &httpStatus);
    const qint64 length = total();
    long osError = 0;
    curl.easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
    curl_off_t reached = 0;
    curl.easy_getinfo(easy, url.startsWith("https:") ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T, &reached);
    curl_off_t elapsed = 0;
    curl.easy_getinfo(easy, CURLINFO_TOTAL_TIME_T, &elapsed);
    easy = nullptr; // let go by the multi handle once this returns
    letGoHeaders();
    if (gone)
        return;

    // An answer longer than announced or allowed stops at the bound and comes up as cut off; a transfer
    // that ended any other way before its end never hands up what it had.
    if (result == CURLE_FILESIZE_EXCEEDED && reason == Reason::None)
        cutOff = true;
    if (httpStatus > 0 && reason == Reason::None && (result == CURLE_OK || cutOff)) {
        if (!cutOff) {
            Delivery report;
            report.received = received;
            report.total = length;
            push(std::move(report));
        }
        Delivery page;
        page.kind = Delivery::Page;
        page.status = int(httpStatus);
        page.headers = std::exchange(headers, {});
        page.data = std::exchange(body, {});
        page.cutOff = cutOff;
        if (streaming)
            page.digest = digest.result();
        push(std::move(page));
        return;
    }

    // The message says what went wrong by its cause; curl's own words only where there is no better.
    const auto seconds = [](int milliseconds) { return qMax(1, (milliseconds + 999) / 1000); };
    Delivery failure;
    failure.kind = Delivery::Failure;
    failure.code = LostConnection;
    QString text = QString::fromUtf8(error);
    if (reason == Reason::HeadersTooLong || (result == CURLE_OUT_OF_MEMORY && !headersDone)) {
        // curl refuses a single line past its own bound before it reaches us.
        text = tr("The answer's headers are longer than %1 bytes").arg(kHeaderLimit);
    } else if (reason == Reason::Encoding) {
        text = tr("The answer came in an encoding that was not asked for (%1)").arg(QString::fromLatin1(encoding));
    } else if (reason == Reason::Connect || (result == CURLE_OPERATION_TIMEDOUT && reached <= 0)) {
        text = tr("Nothing arrived for %1 s").arg(seconds(connectTimeout()));
    } else if (result == CURLE_OPERATION_TIMEDOUT) {
        text = deadline > 0 && elapsed >= curl_off_t(deadline) * 1000 - 100000
            ? tr("The transfer took longer than %1 s").arg(deadline / 1000.0)
            : tr("Nothing arrived for %1 s").arg(seconds(idleTimeout));
    } else if (result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_RESOLVE_PROXY) {
        failure.code = UnresolvedHost;
    } else if (result == CURLE_COULDNT_CONNECT && osError > 0) {
        // "Connection refused" and its like, as the system says it.
        text = QString::fromLocal8Bit(std::strerror(int(osError)));
    }
    if (text.isEmpty())
        text = QString::fromUtf8(curl.easy_strerror(CURLcode(result)));
    failure.text = text;
    push(std::move(failure));
}

HTTPSocket::HTTPSocket(QObject* parent)
    : QObject(parent)
{
}

HTTPSocket::~HTTPSocket()
{
    release();
}

bool HTTPSocket::isAllowedAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    return MakerAddress::isLoopback(url.host());
}

void HTTPSocket::trustAuthorities(const QByteArray& pem)
{
    std::lock_guard lock(g_authoritiesMutex);
    g_authorities = pem;
}

void HTTPSocket::setTimeScaleForTests(int divisor)
{
    g_timeScale = qMax(1, divisor);
}

void HTTPSocket::useSystemProxyFor(const QUrl& address)
{
    if (proxyIsDesktops()) {
        HTTPProxyAddress.clear();
        HTTPProxyPort = 0;
    }
    m_desktopProxy.reset();
    m_systemProxyFor = address;
}

bool HTTPSocket::proxyIsDesktops() const
{
    return m_desktopProxy && HTTPProxyAddress == m_desktopProxy->first && HTTPProxyPort == m_desktopProxy->second;
}

void HTTPSocket::Get(const QString& address)
{
    Close();
    start(QUrl(address));
}

void HTTPSocket::Post(const QString& address, const QByteArray& contentType, const QByteArray& body)
{
    Close();
    start(QUrl(address), &contentType, &body);
}

void HTTPSocket::FollowRedirect(const QString& location)
{
    const QUrl from = m_url;
    Close();
    const QUrl target = from.resolved(QUrl(location));
    const QString scheme = target.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        m_url = target;
        fail(RefusedAddress, tr("Redirect to an address that is not http or https"));
        return;
    }
    if (from.scheme().toLower() == QLatin1String("https") && scheme == QLatin1String("http")) {
        m_url = target;
        fail(RefusedAddress, tr("Redirect from https to plain http"));
        return;
    }
    // The desktop's proxy may differ for the new address (no_proxy, a PAC file).
    if (m_systemProxyFor.isValid() || proxyIsDesktops())
        useSystemProxyFor(target);
    start(target);
}

void HTTPSocket::Close()
{
    ++m_generation;
    release();
}

void HTTPSocket::release()
{
    const std::shared_ptr<Link> link = std::exchange(m_link, nullptr);
    if (!link)
        return;
    {
        std::lock_guard lock(link->mutex);
        link->socket = nullptr;
        link->queue.clear();
    }
    link->gone = true;
    if (CurlMulti* multi = CurlMulti::instance())
        multi->run([link](CurlMulti& network) {
            if (link->easy)
                network.remove(std::exchange(link->easy, nullptr));
            link->letGoHeaders();
        });
}

void HTTPSocket::start(const QUrl& url, const QByteArray* contentType, const QByteArray* postBody)
{
    ++m_generation;
    m_url = url;
    m_cutOff = false;
    m_digest.clear();
    if (!isAllowedAddress(url)) {
        fail(RefusedAddress, tr("Only https, or http on this computer, is fetched"));
        return;
    }
    CurlMulti* multi = CurlMulti::instance();
    if (!multi) {
        fail(NoDrivers, tr("No network thread could be started"));
        return;
    }
    auto link = std::make_shared<Link>();
    link->socket = this;
    link->url = url.toEncoded();
    if (!HTTPProxyAddress.isEmpty())
        link->proxy = proxyUrl(HTTPProxyAddress, HTTPProxyPort);
    else
        link->proxyQuestion = m_systemProxyFor;
    link->post = postBody != nullptr;
    link->postType = contentType ? *contentType : QByteArray();
    link->postBody = postBody ? *postBody : QByteArray();
    link->maxBody = m_maxBody;
    link->knownLength = m_knownLength;
    link->streaming = m_streaming;
    link->decoding = m_decoding;
    const int scale = g_timeScale;
    const auto scaled = [scale](int milliseconds) { return milliseconds > 0 ? qMax(1, milliseconds / scale) : 0; };
    link->idleTimeout = scaled(m_idleTimeout);
    link->deadline = scaled(m_deadline);
    // Reaching the server has the idle time at most; never scaled, as a TLS handshake on a busy machine
    // can take seconds.
    link->connectLimit = m_idleTimeout > 0 ? qMin(m_idleTimeout, kConnectTimeout) : kConnectTimeout;
    {
        std::lock_guard lock(g_authoritiesMutex);
        link->authorities = g_authorities;
    }
    m_link = link;
    multi->run([link](CurlMulti& network) { link->begin(network); });
}

bool HTTPSocket::event(QEvent* event)
{
    if (event->type() != kDeliveryEvent)
        return QObject::event(event);
    deliver();
    return true;
}

void HTTPSocket::deliver()
{
    const std::shared_ptr<Link> link = m_link;
    if (!link)
        return;
    const QPointer<HTTPSocket> self(this);
    for (;;) {
        Delivery delivery;
        bool resume = false;
        {
            std::lock_guard lock(link->mutex);
            if (link->queue.empty()) {
                link->posted = false;
                return;
            }
            delivery = std::move(link->queue.front());
            link->queue.pop_front();
            link->queued -= delivery.data.size();
            if (link->paused && link->queued <= kBacklog / 2) {
                link->paused = false;
                resume = true;
            }
        }
        CurlMulti* multi = resume ? CurlMulti::instance() : nullptr;
        if (multi)
            multi->run([link](CurlMulti& network) {
                if (link->easy && !link->gone)
                    network.library()->easy_pause(link->easy, CURLPAUSE_CONT);
            });
        switch (delivery.kind) {
        case Delivery::Progress:
            Q_EMIT ReceiveProgress(delivery.received, delivery.total);
            break;
        case Delivery::Data:
            Q_EMIT DataReceived(delivery.status, delivery.data);
            break;
        case Delivery::Page:
            m_link.reset();
            m_cutOff = delivery.cutOff;
            m_digest = delivery.digest;
            Q_EMIT PageReceived(m_url.toString(), delivery.status, InternetHeaders(delivery.headers), delivery.data);
            break;
        case Delivery::Failure:
            m_link.reset();
            Q_EMIT Error(delivery.code, delivery.text);
            break;
        case Delivery::Proxy:
            // Kept for the requests after, until another address is asked for.
            m_systemProxyFor = QUrl();
            HTTPProxyAddress = delivery.text;
            HTTPProxyPort = delivery.text.isEmpty() ? 0 : delivery.status;
            m_desktopProxy = qMakePair(HTTPProxyAddress, HTTPProxyPort);
            break;
        }
        // A slot may have closed, deleted or reused the socket.
        if (!self || self->m_link != link)
            return;
    }
}

void HTTPSocket::fail(int code, const QString& text)
{
    // Reported from the event loop, as a failed connection would be, never inside the caller's Get.
    QPointer<HTTPSocket> self(this);
    const quint64 generation = m_generation;
    QTimer::singleShot(0, this, [self, generation, code, text] {
        if (self && self->m_generation == generation)
            Q_EMIT self->Error(code, text);
    });
}

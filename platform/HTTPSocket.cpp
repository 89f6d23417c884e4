#include "platform/HTTPSocket.h"
#include "platform/CurlLibrary.h"
#include "platform/CurlMulti.h"
#include "platform/MakerAddress.h"
#include "platform/TextEquality.h"

#include <QFile>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <cstring>
#include <link.h>

QString InternetHeaders::Value(const QString& name) const
{
    for (const auto& [key, value] : m_pairs)
        if (textEquals(QString::fromLatin1(key), name))
            return QString::fromLatin1(value);
    return QString();
}

// What curl's callbacks reach: the socket, or nothing once the socket has let the transfer go.
struct HTTPSocket::Link {
    HTTPSocket* socket = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    const CurlLibrary* library = nullptr;
    ~Link()
    {
        if (headers)
            library->slist_free_all(headers);
    }
};

struct HTTPSocketCallbacks {
    static size_t header(char* data, size_t size, size_t count, void* user)
    {
        HTTPSocket* socket = static_cast<HTTPSocket::Link*>(user)->socket;
        return socket && socket->header(data, size * count) ? size * count : 0;
    }
    static size_t body(char* data, size_t size, size_t count, void* user)
    {
        HTTPSocket* socket = static_cast<HTTPSocket::Link*>(user)->socket;
        return socket && socket->body(data, size * count) ? size * count : 0;
    }
};

namespace {
// The progress goes up no more often than this (and once the body is complete).
constexpr qint64 kProgressInterval = 50;

// Whether Qt's TLS back end is in the process: only then can its default configuration hold anything
// of ours, and asking it otherwise would load it (some milliseconds and megabytes) for nothing.
bool qtTlsLoaded()
{
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/tls/libq")) {
                *static_cast<bool*>(data) = true;
                return 1;
            }
            return 0;
        },
        &found);
    return found;
}

// The certificate authorities this process was told to trust besides the system's (in Qt's default TLS
// configuration), with the system's own bundle in front of them; empty when there are none.
QByteArray extraAuthorities(const CurlLibrary& library, CURL* easy)
{
    if (!qtTlsLoaded())
        return QByteArray();
    const QList<QSslCertificate> extra = QSslConfiguration::defaultConfiguration().caCertificates();
    if (extra.isEmpty())
        return QByteArray();
    QByteArray pem;
    char* bundle = nullptr;
    if (library.easy_getinfo(easy, CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle) {
        QFile file(QFile::decodeName(bundle));
        if (file.open(QIODevice::ReadOnly))
            pem = file.readAll() + '\n';
    }
    for (const QSslCertificate& certificate : extra)
        pem += certificate.toPem();
    return pem;
}
} // namespace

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
    start(target);
}

void HTTPSocket::Close()
{
    ++m_generation;
    m_starting = false;
    release();
    m_body = QByteArray();
    m_headers.clear();
}

void HTTPSocket::release()
{
    if (m_link)
        m_link->socket = nullptr;
    m_link.reset();
    if (void* easy = std::exchange(m_easy, nullptr))
        if (CurlMulti* multi = CurlMulti::instance())
            multi->abandon(easy);
}

void HTTPSocket::start(const QUrl& url, const QByteArray* contentType, const QByteArray* postBody)
{
    ++m_generation;
    m_url = url;
    m_body = QByteArray();
    m_headers.clear();
    m_status = 0;
    m_headerBytes = 0;
    m_headersTooLong = false;
    m_received = 0;
    m_cutOff = false;
    m_post = postBody != nullptr;
    m_postType = contentType ? *contentType : QByteArray();
    m_postBody = postBody ? *postBody : QByteArray();
    if (!isAllowedAddress(url)) {
        fail(RefusedAddress, tr("Only https, or http on this computer, is fetched"));
        return;
    }
    if (CurlMulti::isLoaded()) {
        begin();
        return;
    }
    // Loading libcurl and what it brings is a step of the event loop of its own; the transfer starts
    // on the next.
    m_starting = true;
    CurlMulti::instance();
    QTimer::singleShot(0, this, [this, generation = m_generation] {
        if (generation != m_generation)
            return;
        m_starting = false;
        begin();
    });
}

void HTTPSocket::begin()
{
    const QUrl url = m_url;
    const QByteArray* contentType = m_post ? &m_postType : nullptr;
    const QByteArray* postBody = m_post ? &m_postBody : nullptr;
    CurlMulti* multi = CurlMulti::instance();
    if (!multi) {
        fail(NoDrivers, tr("The network library (libcurl) could not be loaded"));
        return;
    }
    const CurlLibrary& curl = multi->library();
    CURL* easy = curl.easy_init();
    if (!easy) {
        fail(NoDrivers, tr("The network library (libcurl) could not be loaded"));
        return;
    }
    auto link = std::make_shared<Link>();
    link->socket = this;
    link->library = &curl;
    const auto set = [&curl, easy](CURLoption option, auto value) { curl.easy_setopt(easy, option, value); };
    set(CURLOPT_URL, url.toEncoded().constData());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects come back to the owner, which follows them by its own rules; curl follows none.
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(CURLOPT_MAXREDIRS, 5L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, link->error);
    set(CURLOPT_ACCEPT_ENCODING, kEncodings);
    // The socket's own proxy or none; curl never reads the proxy variables of the environment here.
    QByteArray proxy;
    if (!HTTPProxyAddress.isEmpty()) {
        const QString host = HTTPProxyAddress.contains(QLatin1Char(':')) && !HTTPProxyAddress.startsWith(QLatin1Char('['))
            ? QLatin1Char('[') + HTTPProxyAddress + QLatin1Char(']')
            : HTTPProxyAddress;
        proxy = "http://" + host.toUtf8() + ':' + QByteArray::number(HTTPProxyPort > 0 ? HTTPProxyPort : 80);
    }
    set(CURLOPT_PROXY, proxy.constData());
    set(CURLOPT_NOPROXY, "");
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray authorities = extraAuthorities(curl, easy);
    if (!authorities.isEmpty()) {
        curl_blob blob{const_cast<char*>(authorities.constData()), size_t(authorities.size()), CURL_BLOB_COPY};
        set(CURLOPT_CAINFO_BLOB, &blob);
    }
    if (m_idleTimeout > 0) {
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        set(CURLOPT_LOW_SPEED_TIME, long(qMax(1, (m_idleTimeout + 999) / 1000)));
    }
    if (m_deadline > 0)
        set(CURLOPT_TIMEOUT_MS, long(m_deadline));
    if (m_knownLength > 0)
        set(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_knownLength));
    // A streamed body arrives in larger pieces (fewer calls for an installer), yet small enough that
    // what curl reads in one step (it reads on while the socket has more, up to 100 times) stays short.
    if (m_streaming)
        set(CURLOPT_BUFFERSIZE, 32L * 1024);
    set(CURLOPT_HEADERFUNCTION, &HTTPSocketCallbacks::header);
    set(CURLOPT_HEADERDATA, link.get());
    set(CURLOPT_WRITEFUNCTION, &HTTPSocketCallbacks::body);
    set(CURLOPT_WRITEDATA, link.get());
    if (postBody) {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody->size()));
        set(CURLOPT_COPYPOSTFIELDS, postBody->constData());
        link->headers = curl.slist_append(link->headers, ("Content-Type: " + *contentType).constData());
        // The body goes at once, without waiting for a "100 Continue".
        link->headers = curl.slist_append(link->headers, "Expect:");
        set(CURLOPT_HTTPHEADER, link->headers);
    }
    m_progressClock.invalidate();
    m_link = link;
    m_easy = easy;
    const quint64 generation = m_generation;
    QPointer<HTTPSocket> self(this);
    const bool added = multi->add(easy, link, [self, generation, link](int result) {
        if (self && link->socket == self && self->m_generation == generation)
            self->finished(result);
    });
    if (!added) {
        m_easy = nullptr;
        m_link.reset();
        fail(NoDrivers, tr("The network library (libcurl) could not start the transfer"));
    }
}

bool HTTPSocket::header(const char* data, size_t size)
{
    m_headerBytes += qint64(size);
    if (m_headerBytes > kHeaderLimit) {
        m_headersTooLong = true;
        return false;
    }
    const QByteArray line = QByteArray(data, qsizetype(size)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new answer (after a "100 Continue"): its own headers only.
        m_headers.clear();
        m_status = line.split(' ').value(1).toInt();
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0)
        m_headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    return true;
}

bool HTTPSocket::body(const char* data, size_t size)
{
    qint64 wanted = qint64(size);
    if (m_maxBody >= 0 && m_received + wanted > m_maxBody) {
        wanted = m_maxBody - m_received;
        m_cutOff = true;
    }
    if (wanted > 0) {
        m_received += wanted;
        if (m_streaming) {
            const quint64 generation = m_generation;
            Q_EMIT DataReceived(m_status, QByteArray::fromRawData(data, qsizetype(wanted)));
            // The receiver may have closed the socket or started another request.
            if (generation != m_generation)
                return false;
        } else {
            m_body.append(data, qsizetype(wanted));
        }
        if (!m_progressClock.isValid() || m_progressClock.hasExpired(kProgressInterval)) {
            m_progressClock.start();
            curl_off_t total = -1;
            m_link->library->easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
            const quint64 generation = m_generation;
            Q_EMIT ReceiveProgress(m_received, total > 0 ? total : -1);
            if (generation != m_generation)
                return false;
        }
    }
    // Past the bound: curl stops reading here.
    return !m_cutOff;
}

void HTTPSocket::finished(int result)
{
    const CurlLibrary& curl = *m_link->library;
    long status = 0;
    curl.easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t total = -1;
    curl.easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    long osError = 0;
    curl.easy_getinfo(m_easy, CURLINFO_OS_ERRNO, &osError);
    QString text = QString::fromUtf8(m_link->error);
    // The handle itself is let go by the multi handle once this returns.
    m_link->socket = nullptr;
    m_link.reset();
    m_easy = nullptr;
    const InternetHeaders headers(std::exchange(m_headers, {}));
    const QByteArray body = std::exchange(m_body, QByteArray());

    // An answer longer than announced or allowed stops at the bound and comes up as cut off; a transfer
    // that ended any other way before its end never hands up what it had.
    if (result == CURLE_FILESIZE_EXCEEDED)
        m_cutOff = true;
    if (status > 0 && (result == CURLE_OK || m_cutOff)) {
        if (!m_cutOff) {
            const quint64 generation = m_generation;
            Q_EMIT ReceiveProgress(m_received, total > 0 ? total : -1);
            if (generation != m_generation)
                return;
        }
        Q_EMIT PageReceived(m_url.toString(), int(status), headers, body);
        return;
    }
    int code = LostConnection;
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        code = UnresolvedHost;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        text = m_deadline > 0 && text.contains(QLatin1String("Operation timed out after"))
            ? tr("The transfer took longer than %1 s").arg(m_deadline / 1000.0)
            : tr("Nothing arrived for %1 s").arg(qMax(1, (m_idleTimeout + 999) / 1000));
        break;
    case CURLE_COULDNT_CONNECT:
        // "Connection refused" and its like, as the system says it.
        if (osError > 0)
            text = QString::fromLocal8Bit(std::strerror(int(osError)));
        break;
    default:
        break;
    }
    if (m_headersTooLong)
        text = tr("The answer's headers are longer than %1 bytes").arg(kHeaderLimit);
    if (text.isEmpty())
        text = QString::fromUtf8(curl.easy_strerror(CURLcode(result)));
    Q_EMIT Error(code, text);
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

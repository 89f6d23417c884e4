#include "platform/HTTPSocket.h"
#include "platform/MakerAddress.h"
#include "platform/TextEquality.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

QString InternetHeaders::Value(const QString& name) const
{
    for (const auto& [key, value] : m_pairs)
        if (textEquals(QString::fromLatin1(key), name))
            return QString::fromLatin1(value);
    return QString();
}

HTTPSocket::HTTPSocket(QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
}

HTTPSocket::~HTTPSocket()
{
    Close();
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

void HTTPSocket::FollowRedirect(const QString& location)
{
    const QUrl from = m_url;
    Close();
    const QUrl target = from.resolved(QUrl(location));
    const QString scheme = target.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        m_url = target;
        fail(QNetworkReply::ProtocolUnknownError, tr("Redirect to an address that is not http or https"));
        return;
    }
    if (from.scheme().toLower() == QLatin1String("https") && scheme == QLatin1String("http")) {
        m_url = target;
        fail(QNetworkReply::InsecureRedirectError, tr("Redirect from https to plain http"));
        return;
    }
    start(target);
}

void HTTPSocket::Close()
{
    ++m_generation;
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_body.clear();
    m_piece = QByteArray();
}

QNetworkProxy HTTPSocket::proxy() const
{
    if (HTTPProxyAddress.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return QNetworkProxy(QNetworkProxy::HttpProxy, HTTPProxyAddress, quint16(HTTPProxyPort > 0 ? HTTPProxyPort : 80));
}

namespace {
// What the network layer may hold for us before it stops reading from the connection: memory stays
// bounded, and no step of the event loop handles more than this.
constexpr qint64 kReadBuffer = 1024 * 1024;
// The progress goes up no more often than this (and once the body is complete).
constexpr qint64 kProgressInterval = 50;
} // namespace

void HTTPSocket::start(const QUrl& url)
{
    ++m_generation;
    m_url = url;
    m_body.clear();
    m_received = 0;
    m_cutOff = false;
    if (!isAllowedAddress(url)) {
        fail(QNetworkReply::ProtocolUnknownError, tr("Only https, or http on this computer, is fetched"));
        return;
    }
    m_manager->setProxy(proxy());
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(m_idleTimeout);
    QNetworkReply* reply = m_manager->get(request);
    reply->setReadBufferSize(kReadBuffer);
    m_reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply == m_reply && take(reply) && m_cutOff)
            finished(); // too long already: stop the transfer here
    });
    m_progressClock.invalidate();
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        if (reply != m_reply)
            return;
        if (m_progressClock.isValid() && !m_progressClock.hasExpired(kProgressInterval) && received != total)
            return;
        m_progressClock.start();
        Q_EMIT ReceiveProgress(received, total > 0 ? total : -1);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply == m_reply && take(reply))
            finished();
    });
}

bool HTTPSocket::take(QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (qint64 available = reply->bytesAvailable(); available > 0 && !m_cutOff; available = reply->bytesAvailable()) {
        qint64 wanted = qMin(available, kReadBuffer);
        if (m_maxBody >= 0 && m_received + wanted > m_maxBody) {
            wanted = m_maxBody - m_received;
            m_cutOff = true;
        }
        if (wanted <= 0)
            break;
        if (!m_streaming) {
            // Straight onto the end of the body: no piece in between.
            const qsizetype at = m_body.size();
            if (m_body.capacity() < at + wanted) {
                qsizetype room = qMax(at + wanted, 2 * m_body.capacity());
                if (m_maxBody >= 0)
                    room = qMin(room, qsizetype(m_maxBody));
                m_body.reserve(qMax(room, at + wanted));
            }
            m_body.resize(at + wanted);
            const qint64 got = reply->read(m_body.data() + at, wanted);
            m_body.resize(at + qMax(qint64(0), got));
            m_received += qMax(qint64(0), got);
            if (got <= 0)
                break;
            continue;
        }
        // One buffer for every piece: the receiver sees the bytes in place, without a copy.
        if (m_piece.size() < wanted)
            m_piece.resize(wanted);
        const qint64 got = reply->read(m_piece.data(), wanted);
        if (got <= 0)
            break;
        m_received += got;
        const quint64 generation = m_generation;
        Q_EMIT DataReceived(status, QByteArray::fromRawData(m_piece.constData(), got));
        // The receiver may have closed the socket or started another request.
        if (generation != m_generation || reply != m_reply)
            return false;
    }
    return true;
}

void HTTPSocket::finished()
{
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    const InternetHeaders headers(reply->rawHeaderPairs());
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
    const QByteArray body = std::exchange(m_body, QByteArray());

    // Nothing received for the idle time: the transfer was given up, whatever had come.
    const bool timedOut = !m_cutOff
        && (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError);
    if (status.isValid() && !timedOut) {
        Q_EMIT PageReceived(m_url.toString(), status.toInt(), headers, body);
        return;
    }
    int code = int(error);
    switch (error) {
    case QNetworkReply::HostNotFoundError:
        code = UnresolvedHost;
        break;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        code = LostConnection;
        break;
    default:
        break;
    }
    Q_EMIT Error(code, errorText);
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

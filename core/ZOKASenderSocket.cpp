#include "core/ZOKASenderSocket.h"
#include "platform/MakerAddress.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>

ZOKASenderSocket::ZOKASenderSocket(QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    // The form goes straight to its host, never through a proxy.
    m_manager->setProxy(QNetworkProxy::NoProxy);
}

ZOKASenderSocket::~ZOKASenderSocket()
{
    Disconnect();
}

QUrl ZOKASenderSocket::endpointUrl()
{
    QUrl url = MakerAddress::secureBase("RESTOLO_SERVICE_HOST", "service.zoka-software.com");
    url.setPath(QStringLiteral("/cgi-bin/sender.cgi/sender/"));
    return url;
}

QByteArray ZOKASenderSocket::encodeForm(const Form& form)
{
    const auto encode = [](const QString& text) {
        // Blanks are left alone by the encoder and then written as "+"; everything but the unreserved
        // characters is escaped, so "+", "&", "=" and "%" in a value stay inside that value.
        return QUrl::toPercentEncoding(text, QByteArray(" ")).replace(' ', '+');
    };
    QByteArray body;
    for (const auto& [name, value] : form) {
        if (!body.isEmpty())
            body += '&';
        body += encode(name) + '=' + encode(value);
    }
    return body;
}

void ZOKASenderSocket::SetFormData(const Form& form)
{
    m_body = encodeForm(form);
}

void ZOKASenderSocket::Post(const QUrl& url)
{
    Disconnect();
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    // A redirect is not followed: the form is only ever handed to the service host itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(0);
    m_replyBody.clear();
    m_reply = m_manager->post(request, m_body);
    QNetworkReply* reply = m_reply;
    // The network layer holds little for us before it stops reading: a service that keeps sending
    // raises no memory.
    reply->setReadBufferSize(256 * 1024);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply == m_reply && !take(reply))
            finished(reply);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
}

bool ZOKASenderSocket::take(QNetworkReply* reply)
{
    m_replyBody += reply->read(kReplyLimit + 1 - m_replyBody.size());
    return m_replyBody.size() <= kReplyLimit;
}

void ZOKASenderSocket::Disconnect()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    // Cut the reply loose before aborting it, so that its late "finished" reaches nobody.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    m_replyBody.clear();
}

void ZOKASenderSocket::finished(QNetworkReply* reply)
{
    if (reply != m_reply)
        return;
    m_reply = nullptr;
    reply->disconnect(this);
    const bool complete = take(reply);
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
    // An answer past the bound counts by its status; its body is not kept.
    const QByteArray body = complete ? std::exchange(m_replyBody, QByteArray()) : QByteArray();
    m_replyBody.clear();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        Event_PageReceived(reply->url(), status.toInt(), reply->rawHeaderPairs(), body);
    else
        Event_Error(int(reply->error()));
}

void ZOKASenderSocket::Event_PageReceived(const QUrl&, int status, const QList<QNetworkReply::RawHeaderPair>&,
                                          const QByteArray&)
{
    // Only a 2xx answer means the service took the form; anything else is a failed send.
    const bool delivered = status >= 200 && status < 300;
    if (!delivered) {
        Event_Error(status);
        return;
    }
    Q_EMIT outcome(true);
}

void ZOKASenderSocket::Event_Error(int)
{
    Q_EMIT outcome(false);
}

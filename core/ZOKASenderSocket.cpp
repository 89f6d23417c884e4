#include "core/ZOKASenderSocket.h"
#include "platform/HTTPSocket.h"
#include "platform/MakerAddress.h"

ZOKASenderSocket::ZOKASenderSocket(QObject* parent)
    : QObject(parent)
    , m_socket(new HTTPSocket(this))
{
    // Straight to the host (no proxy is ever set on it), no time-out: the sheet has Cancel. A service
    // that keeps sending is read up to the bound and no further.
    m_socket->setMaximumBodyLength(kReplyLimit);
    connect(m_socket, &HTTPSocket::PageReceived, this,
            [this](const QString& url, int status, const InternetHeaders& headers, const QByteArray& body) {
                // An answer past the bound counts by its status; its body is not kept.
                Event_PageReceived(QUrl(url), status, headers, m_socket->bodyCutOff() ? QByteArray() : body);
            });
    connect(m_socket, &HTTPSocket::Error, this, [this](int code, const QString&) { Event_Error(code); });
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
    // A redirect is not followed: the form is only ever handed to the service host itself.
    m_socket->Post(url.toString(), QByteArrayLiteral("application/x-www-form-urlencoded"), m_body);
}

void ZOKASenderSocket::Disconnect()
{
    m_socket->Close();
}

bool ZOKASenderSocket::isSending() const
{
    return m_socket->isBusy();
}

void ZOKASenderSocket::Event_PageReceived(const QUrl&, int status, const InternetHeaders&, const QByteArray&)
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

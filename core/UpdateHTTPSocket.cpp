#include "core/UpdateHTTPSocket.h"
#include "core/Preferences.h"
#include "core/UpdaterEngine.h"

#include <QDateTime>
#include <QTimer>

UpdateHTTPSocket::UpdateHTTPSocket(QObject* parent)
    : HTTPSocket(parent)
{
    setMaximumBodyLength(kFeedLimit);
    setIdleTimeout(kIdleTimeout);
    connect(this, &HTTPSocket::PageReceived, this, &UpdateHTTPSocket::Event_PageReceived);
}

void UpdateHTTPSocket::Event_PageReceived(const QString& /*url*/, int status, const InternetHeaders& headers,
                                          const QByteArray& body)
{
    if (bodyCutOff())
        return;
    if (status >= 300 && status <= 399) {
        ++RedirectCount;
        if (RedirectCount >= 5) {
            UpdaterEngine::DisplayError(QStringLiteral("Too many redirects."));
            return;
        }
        const QString location = headers.Value(QStringLiteral("Location"));
        if (!location.isEmpty()) {
            FollowRedirect(location);
            return;
        }
    }
    // Without an update framework nothing else records when the last check ran, and the launch
    // schedule is measured from it.
    Preferences::setPrefDateValue(QStringLiteral("SULastCheckTime"), QDateTime::currentDateTime());
    m_feed = std::make_unique<XmlDocument::Reader>(body);
    parseStep();
}

void UpdateHTTPSocket::parseStep()
{
    if (!m_feed)
        return;
    if (!m_feed->parseSome(64 * 1024)) {
        QTimer::singleShot(0, this, &UpdateHTTPSocket::parseStep);
        return;
    }
    const std::unique_ptr<XmlDocument> document = m_feed->take();
    m_feed.reset();
    UpdaterEngine::walkFeed(document.get());
}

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
    setDeadline(kDeadline);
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
    m_walk.reset();
    m_document.reset();
    m_feed = std::make_unique<XmlDocument::Reader>(body);
    parseStep();
}

void UpdateHTTPSocket::parseStep()
{
    // Each step does one slice: of the text, of the items, or of the nodes to free.
    if (m_feed) {
        if (m_feed->parseSome(64 * 1024)) {
            m_document = m_feed->take();
            m_feed.reset();
            m_walk = std::make_unique<UpdaterEngine::FeedWalk>(m_document.get());
        }
    } else if (m_walk) {
        if (m_walk->walkSome(2000))
            m_walk.reset();
    } else if (m_document) {
        if (m_document->releaseSome(20000))
            m_document.reset();
    } else {
        return;
    }
    QTimer::singleShot(0, this, &UpdateHTTPSocket::parseStep);
}

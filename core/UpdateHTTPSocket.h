#pragma once
#include "platform/HTTPSocket.h"
#include "platform/XmlDocument.h"
#include "core/UpdaterEngine.h"

#include <memory>

// The feed request of one own check. It follows redirects itself, at most four per check, and hands
// the final answer to the feed reader.
class UpdateHTTPSocket : public HTTPSocket {
    Q_OBJECT
public:
    explicit UpdateHTTPSocket(QObject* parent = nullptr);

    qint32 RedirectCount = 0;

    // A real feed is a few kilobytes: past this the check ends as a failed connection would.
    static constexpr qint64 kFeedLimit = 4 * 1024 * 1024;
    // A feed transfer that receives nothing for this long ends the same way, and so does one still
    // running after kDeadline, whatever trickles in.
    static constexpr int kIdleTimeout = 60 * 1000;
    static constexpr int kDeadline = 5 * 60 * 1000;

    void Event_PageReceived(const QString& url, int status, const InternetHeaders& headers, const QByteArray& body);
    // Whether an answer is still being parsed, walked or let go.
    bool isReadingFeed() const { return m_feed || m_walk || m_document; }

private:
    // The feed is parsed a slice per event-loop step, then walked and let go the same way.
    void parseStep();
    std::unique_ptr<XmlDocument::Reader> m_feed;
    std::unique_ptr<XmlDocument> m_document;
    std::unique_ptr<UpdaterEngine::FeedWalk> m_walk;
};

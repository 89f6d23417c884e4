/*
 * Builds RSS update feeds from FeedItem values and routes the update engine's display callbacks
 * into an EngineWatch. startCheck begins one check as a second launch, and waitForCheck polls
 * until the local server has had the expected requests and the engine's socket is idle. offers and
 * errors hold what the engine reported.
 */
#include "support/UpdateFeeds.h"
#include "core/UpdateHTTPSocket.h"
#include "core/UpdaterEngine.h"
#include "support/LocalWebServer.h"
#include "support/TimeBounds.h"

#include <QElapsedTimer>
#include <QtTest>

QString itemXml(const FeedItem& item)
{
    QString enclosure = QStringLiteral("<enclosure sparkle:version=\"%1\" urlWin32=\"%2\" lengthWin32=\"%3\"")
                            .arg(item.version.toHtmlEscaped(), item.url.toHtmlEscaped(), item.length.toHtmlEscaped());
    // md5 goes in unescaped and is left out entirely when empty, so items can be built with or
    // without a checksum.
    if (!item.md5.isEmpty())
        enclosure += QStringLiteral(" MD5Win32=\"%1\"").arg(item.md5);
    enclosure += QStringLiteral(" type=\"application/octet-stream\"/>");
    // extra goes in raw, between the date and the enclosure, so it can carry whole child elements;
    // version "1.2" gives the title "Version 1.2".
    return QStringLiteral("<item><title>Version %1</title><pubDate>Sat, 12 Dec 2026 10:00:00 +0000</pubDate>%2%3</item>")
        .arg(item.version.toHtmlEscaped(), item.extra, enclosure);
}

QByteArray feedXml(const QList<FeedItem>& items)
{
    QString body;
    for (const FeedItem& item : items)
        body += itemXml(item);
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
                           "<channel><title>ZOKA Restolo</title>")
            + body + QStringLiteral("</channel></rss>\n"))
        .toUtf8();
}

EngineWatch::EngineWatch()
{
    // The sixth argument is ignored. Each offer is appended, so offered() reports the newest one.
    UpdaterEngine::showUpdate = [this](const QString& version, const QString& notes, const QString& url, qint32 length,
                                       const QString& md5, const QString&) {
        offers.append({version, notes, url, length, md5});
    };
    UpdaterEngine::showError = [this](const QString& message) { errors.append(message); };
    // The lambda reads the flag at each call, so a test can change downloading while the watch
    // lives.
    UpdaterEngine::isDownloading = [this] { return downloading; };
}

// Clearing the three callbacks stops the engine from calling into a destroyed watch.
EngineWatch::~EngineWatch()
{
    UpdaterEngine::showUpdate = {};
    UpdaterEngine::showError = {};
    UpdaterEngine::isDownloading = {};
}

void startCheck(const QString& url)
{
    UpdaterEngine::setSecondLaunchFlag(true);
    UpdaterEngine::Init(url, QStringLiteral("ZOKA Restolo"), false);
    UpdaterEngine::CheckForUpdates();
}

bool waitForCheck(const LocalWebServer& server, int requests)
{
    const auto done = [&] {
        // Done once the server has seen at least that many requests and the engine has a socket
        // that is not busy; with no socket yet, it keeps waiting.
        return server.requests.size() >= requests && UpdaterEngine::updatesocket
            && !UpdaterEngine::updatesocket->isBusy();
    };
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < kExchangeWaitMs)
        QTest::qWait(10);
    // A short extra wait lets a late request arrive, so the exact comparison also catches too many
    // requests; after a timeout it just reports the count.
    QTest::qWait(50);
    return server.requests.size() == requests;
}

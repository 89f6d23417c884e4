// The feed check from the host lookup to the offer: the feed reader's rules on feeds handed to it,
// then whole checks against this test's own HTTPS and HTTP servers (redirects, error pages, hosts that
// do not resolve, the record of the last check). Links core/ alone and runs without a widget
// application: the offers are caught where the update window would take them (tst_updatewindow).
#include "core/Preferences.h"
#include "core/UpdateHTTPSocket.h"
#include "core/UpdaterEngine.h"
#include "platform/HTTPSocket.h"
#include "platform/HostLookup.h"
#include "platform/PreferenceDomain.h"
#include "platform/XmlDocument.h"
#include "support/LocalWebServer.h"
#include "support/LoopWatch.h"
#include "support/ScaledTransferTimes.h"
#include "support/TestFolders.h"
#include "support/UpdateFeeds.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
const QString kFeedPath = QStringLiteral("/ZOKARestoloUpdates.xml");

// One case: fresh folders and settings, and the engine's offers and messages caught.
struct FeedCase {
    FeedCase() { Preferences::init(); }
    TestFolders folders;
    EngineWatch watch;
};
} // namespace

class UpdateFeedTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { m_case = std::make_unique<FeedCase>(); }
    void cleanup()
    {
        m_case.reset();
        HostLookup::setResolver({});
    }

    void theReaderOffersTheFirstNewerItem_data()
    {
        QTest::addColumn<QByteArray>("feed");
        QTest::addColumn<QString>("lastOffered");
        QTest::addColumn<QString>("offered");

        const auto items = [](const QStringList& versions) {
            QList<FeedItem> list;
            for (const QString& version : versions)
                list.append(FeedItem{version});
            return feedXml(list);
        };
        QTest::newRow("first newer in document order") << items({"1.1", "1.2", "1.3"}) << "" << "1.1";
        QTest::newRow("the running version is passed over") << items({"1.0.0", "1.1"}) << "" << "1.1";
        QTest::newRow("nothing newer") << items({"0.9", "1.0"}) << "" << "";
        QTest::newRow("not newer than the one last offered") << items({"1.1", "1.2", "1.3"}) << "1.2" << "1.3";
        QTest::newRow("the one last offered") << items({"1.1"}) << "1.1" << "";
        QTest::newRow("no version") << items({""}) << "" << "";
        QTest::newRow("names in other cases")
            << QByteArray("<RSS><Channel><Item><Title>t</Title><PUBDATE>d</PUBDATE>"
                          "<Enclosure sparkle:version=\"1.4\" urlWin32=\"https://127.0.0.1:1/a\" lengthWin32=\"1\"/>"
                          "</Item></Channel></RSS>")
            << "" << "1.4";
        QTest::newRow("names under a namespace prefix")
            << QByteArray("<x:rss xmlns:x=\"urn:x\" xmlns:sparkle=\"urn:s\"><x:channel><x:item><x:title>t</x:title>"
                          "<x:pubDate>d</x:pubDate><x:enclosure sparkle:version=\"1.5\" urlWin32=\"u\" lengthWin32=\"1\"/>"
                          "</x:item></x:channel></x:rss>")
            << "" << "1.5";
        QTest::newRow("a version attribute under another prefix is no version")
            << QByteArray("<rss><channel><item><title>t</title><pubDate>d</pubDate>"
                          "<enclosure s:version=\"1.5\" urlWin32=\"u\"/></item></channel></rss>")
            << "" << "";
        const QByteArray skipped = "<rss><channel>"
                                   "<item><title>t</title><pubDate>d</pubDate></item>"
                                   "<item><pubDate>d</pubDate><enclosure sparkle:version=\"1.7\"/></item>"
                                   "<item><title>t</title><enclosure sparkle:version=\"1.8\"/></item>"
                                   "<item><title>t</title><pubDate>d</pubDate><enclosure sparkle:version=\"1.9\"/></item>"
                                   "</channel></rss>";
        QTest::newRow("items without enclosure, title or pubDate are skipped") << skipped << "" << "1.9";
        QTest::newRow("a second channel is read")
            << QByteArray("<rss><channel/><channel>" + itemXml(FeedItem{"2.0"}).toUtf8() + "</channel></rss>") << ""
            << "2.0";
        QTest::newRow("no well-formed XML") << QByteArray("<rss><channel><item>") << "" << "";
        QTest::newRow("cut off after a whole item")
            << QByteArray("<rss><channel>" + itemXml(FeedItem{"1.1"}).toUtf8() + "<item>") << "" << "";
        QTest::newRow("HTML page") << QByteArray("<html><body>Not found</body></html>") << "" << "";
        QTest::newRow("empty") << QByteArray() << "" << "";
    }
    void theReaderOffersTheFirstNewerItem()
    {
        QFETCH(QByteArray, feed);
        QFETCH(QString, lastOffered);
        QFETCH(QString, offered);
        UpdaterEngine::appname = QStringLiteral("ZOKA Restolo");
        UpdaterEngine::setLastUpdateVersion(lastOffered);
        UpdaterEngine::GotXML(feed);
        QCOMPARE(offeredVersion(), offered);
        // The offer is stored before the window shows it; no offer leaves the stored one alone.
        QCOMPARE(UpdaterEngine::LastUpdateVersion(), offered.isEmpty() ? lastOffered : offered);

        // The same feed walked a child per step, as the feed socket walks one: the same offer.
        m_case->watch.offers.clear();
        UpdaterEngine::setLastUpdateVersion(lastOffered);
        const std::unique_ptr<XmlDocument> document = XmlDocument::parse(feed);
        UpdaterEngine::FeedWalk walk(document.get());
        for (int steps = 0; !walk.walkSome(1); ++steps)
            QVERIFY(steps < 100);
        QCOMPARE(offeredVersion(), offered);
        QCOMPARE(UpdaterEngine::LastUpdateVersion(), offered.isEmpty() ? lastOffered : offered);
    }

    void theOfferCarriesTheEnclosure_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("md5");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<int>("expectedLength");
        QTest::addColumn<QString>("expectedNotes");
        const QString en = "<releaseNotesLink xml:lang=\"en\">https://127.0.0.1:1/en.html</releaseNotesLink>";
        const QString any = "<releaseNotesLink>https://127.0.0.1:1/any.html</releaseNotesLink>";
        const QString other = "<releaseNotesLink>https://127.0.0.1:1/other.html</releaseNotesLink>";
        QTest::newRow("length and digest") << "" << "123456" << "ABCDEF" << "" << 123456 << "";
        QTest::newRow("length missing") << "" << "" << "" << "" << 0 << "";
        QTest::newRow("length not numeric") << "" << "many" << "" << "" << 0 << "";
        QTest::newRow("notes only in a language") << en << "1" << "" << "" << 1 << "";
        QTest::newRow("two unlocalized notes: the first") << any + other << "1" << "" << "" << 1
                                                            << "https://127.0.0.1:1/any.html";
        QTest::newRow("localized, then unlocalized") << en + any << "1" << "" << "" << 1
                                                     << "https://127.0.0.1:1/any.html";
        QTest::newRow("notes in CDATA are no text")
            << "<releaseNotesLink><![CDATA[https://127.0.0.1:1/cdata.html]]></releaseNotesLink>" << "1" << "" << ""
            << 1 << "";
        QTest::newRow("description is ignored") << "<description>https://127.0.0.1:1/d.html</description>" << "1"
                                                << "" << "" << 1 << "";
    }
    void theOfferCarriesTheEnclosure()
    {
        QFETCH(QString, extra);
        QFETCH(QString, length);
        QFETCH(QString, md5);
        QFETCH(int, expectedLength);
        QFETCH(QString, expectedNotes);
        FeedItem item{"1.1", "https://127.0.0.1:1/restolo_1.1_amd64.deb", length, md5, extra};
        UpdaterEngine::appname = QStringLiteral("ZOKA Restolo");
        UpdaterEngine::GotXML(feedXml({item}));
        QCOMPARE(m_case->watch.offers.size(), 1);
        const EngineWatch::Offer offer = m_case->watch.offers.first();
        QCOMPARE(offer.url, item.url);
        QCOMPARE(offer.length, expectedLength);
        QCOMPARE(offer.md5, md5);
        // The notes address the window is to load.
        QCOMPARE(offer.notes, expectedNotes);
    }

    // While an installer downloads, a newer version is not offered and not recorded as offered: the
    // next check after the download offers it.
    void aNewOfferWaitsForTheRunningDownload()
    {
        UpdaterEngine::appname = QStringLiteral("ZOKA Restolo");
        UpdaterEngine::GotXML(feedXml({FeedItem{"1.1"}}));
        QCOMPARE(offeredVersion(), QStringLiteral("1.1"));
        m_case->watch.downloading = true;
        UpdaterEngine::GotXML(feedXml({FeedItem{"1.2"}}));
        QCOMPARE(m_case->watch.offers.size(), 1);
        QCOMPARE(UpdaterEngine::LastUpdateVersion(), QStringLiteral("1.1"));
        m_case->watch.downloading = false;
        UpdaterEngine::GotXML(feedXml({FeedItem{"1.2"}}));
        QCOMPARE(offeredVersion(), QStringLiteral("1.2"));
        QCOMPARE(UpdaterEngine::LastUpdateVersion(), QStringLiteral("1.2"));
    }

    void redirects_data()
    {
        QTest::addColumn<int>("redirects");
        QTest::addColumn<QString>("style");  // absolute, relative, to-http
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QStringList>("messages");
        const QStringList none;
        const QStringList tooMany{"An error occurred in retrieving update information. Please try again later.\n\n"
                                  "Too many redirects."};
        for (int n = 0; n <= 4; ++n)
            QTest::addRow("%d redirects", n) << n << "absolute" << n + 1 << "1.1" << none;
        QTest::newRow("5 redirects") << 5 << "absolute" << 5 << "" << tooMany;
        QTest::newRow("relative locations") << 3 << "relative" << 4 << "1.1" << none;
        QTest::newRow("https to plain http is not followed") << 1 << "to-http" << 1 << "" << none;
    }
    void redirects()
    {
        QFETCH(int, redirects);
        QFETCH(QString, style);
        QFETCH(int, requests);
        QFETCH(QString, offered);
        QFETCH(QStringList, messages);
        LocalWebServer server(LocalWebServer::Https);
        LocalWebServer plain;
        plain.route("/hop1", LocalWebServer::page(feedXml({FeedItem{"1.1"}})));
        for (int i = 0; i < redirects; ++i) {
            const QString next = QStringLiteral("/hop%1").arg(i + 1);
            const QString location = style == "relative" ? QStringLiteral("hop%1").arg(i + 1)
                : style == "to-http"                      ? plain.url(next)
                                                          : server.url(next);
            server.route(i == 0 ? kFeedPath : QStringLiteral("/hop%1").arg(i), LocalWebServer::redirect(location));
        }
        server.route(redirects ? QStringLiteral("/hop%1").arg(redirects) : kFeedPath,
                     LocalWebServer::page(feedXml({FeedItem{"1.1"}})));
        startCheck(server.url(kFeedPath));
        QVERIFY(waitForCheck(server, requests));
        QCOMPARE(offeredVersion(), offered);
        QCOMPARE(m_case->watch.errors, messages);
        QVERIFY(plain.requests.isEmpty());
    }

    void everyStatusIsReadAsAFeed_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("offered");
        QTest::newRow("404 page") << 404 << QByteArray("<html><body>Not found</body></html>") << "";
        QTest::newRow("500 with a feed") << 500 << feedXml({FeedItem{"1.1"}}) << "1.1";
        QTest::newRow("redirect without a location") << 302 << feedXml({FeedItem{"1.2"}}) << "1.2";
    }
    void everyStatusIsReadAsAFeed()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, offered);
        LocalWebServer server(LocalWebServer::Https);
        server.route(kFeedPath, LocalWebServer::page(body, status));
        startCheck(server.url(kFeedPath));
        QVERIFY(waitForCheck(server, 1));
        QCOMPARE(offeredVersion(), offered);
        QVERIFY(m_case->watch.errors.isEmpty());
    }

    void theLookupDecidesWhetherToAsk_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("requests");
        QTest::newRow("resolves") << "127.0.0.1" << 1;
        QTest::newRow("does not resolve") << "" << 0;
    }
    void theLookupDecidesWhetherToAsk()
    {
        QFETCH(QString, answer);
        QFETCH(int, requests);
        LocalWebServer server(LocalWebServer::Https);
        server.route(kFeedPath, LocalWebServer::page(feedXml({FeedItem{"1.1"}})));
        QStringList asked;
        HostLookup::setResolver([&](const QString& host, QObject*, HostLookup::Answer reply) {
            asked.append(host);
            reply(answer);
        });
        startCheck(server.url(kFeedPath));
        // The host alone is looked up, without the port the address names.
        QCOMPARE(asked, QStringList{"127.0.0.1"});
        if (requests)
            QVERIFY(waitForCheck(server, requests));
        else
            QTest::qWait(200);
        QCOMPARE(server.requests.size(), requests);
        QCOMPARE(offeredVersion(), requests ? QStringLiteral("1.1") : QString());
        QVERIFY(m_case->watch.errors.isEmpty());
    }

    void aRealLookupOfANameFromTheHostsFile()
    {
        // localhost comes from /etc/hosts: the system resolver answers without any name server.
        LocalWebServer server;
        server.route(kFeedPath, LocalWebServer::page(feedXml({FeedItem{"1.1"}})));
        startCheck(QStringLiteral("http://localhost:%1%2").arg(server.port()).arg(kFeedPath));
        QVERIFY(waitForCheck(server, 1));
        QCOMPARE(offeredVersion(), QStringLiteral("1.1"));
    }

    void aFinishedCheckRecordsItsTime_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("feed") << 200 << true;
        QTest::newRow("error page") << 404 << true;
        QTest::newRow("no answer") << 0 << false;
    }
    void aFinishedCheckRecordsItsTime()
    {
        QFETCH(int, status);
        QFETCH(bool, recorded);
        LocalWebServer server(LocalWebServer::Https);
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        if (status)
            server.route(kFeedPath, LocalWebServer::page("<rss/>", status));
        const QString address = status ? server.url(kFeedPath) : QStringLiteral("https://127.0.0.1:9/feed.xml");
        startCheck(address);
        if (status)
            QVERIFY(waitForCheck(server, 1));
        else
            QTRY_VERIFY(UpdaterEngine::updatesocket && !UpdaterEngine::updatesocket->isBusy());
        const auto stored = PreferenceDomain::toDate(PreferenceDomain().copyAppValue("SULastCheckTime"));
        QCOMPARE(bool(stored), recorded);
        if (recorded) {
            QVERIFY(*stored >= before);
            // The launch schedule reads the cache, to the whole second.
            QCOMPARE(Preferences::prefData.value("SULastCheckTime").toDateTime().toSecsSinceEpoch(),
                     stored->toSecsSinceEpoch());
        }
    }

    // A feed is a few kilobytes: one past the bound, or one that never ends, ends the check as a
    // failed connection does, unread and unrecorded.
    void aFeedPastItsBoundOffersNothing_data()
    {
        QTest::addColumn<qint64>("size");   // -1: never ends
        QTest::addColumn<QString>("offered");
        QTest::newRow("at the bound") << UpdateHTTPSocket::kFeedLimit << "1.1";
        QTest::newRow("one byte past it") << UpdateHTTPSocket::kFeedLimit + 1 << "";
        // The documented figure itself, whatever the constant says.
        QTest::newRow("4 MiB") << qint64(4 * 1024 * 1024) << "1.1";
        QTest::newRow("a byte past 4 MiB") << qint64(4 * 1024 * 1024 + 1) << "";
        QTest::newRow("never ends") << qint64(-1) << "";
    }
    void aFeedPastItsBoundOffersNothing()
    {
        QFETCH(qint64, size);
        QFETCH(QString, offered);
        LocalWebServer server(LocalWebServer::Https);
        LocalWebServer::Response response;
        if (size < 0) {
            response.body = feedXml({FeedItem{"1.1"}});
            response.neverEnd = true;
        } else {
            // The feed, its channel's description filling it up to the size.
            QByteArray feed = feedXml({FeedItem{"1.1"}});
            const QByteArray description = "<channel><description></description>";
            feed.replace("<channel>", description);
            feed.insert(feed.indexOf(description) + description.size() - 14, QByteArray(size - feed.size(), 'x'));
            QCOMPARE(feed.size(), size);
            response.body = feed;
        }
        server.route(kFeedPath, response);
        startCheck(server.url(kFeedPath));
        QVERIFY(waitForCheck(server, 1));
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 10000);
        // A long feed is read a slice per step of the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(offeredVersion(), offered, 10000);
        QCOMPARE(bool(PreferenceDomain::toDate(PreferenceDomain().copyAppValue("SULastCheckTime"))), !offered.isEmpty());
    }

    // A feed as the maker's server writes it after years of releases: about 100 KiB, the newest last.
    void aRealisticFeedIsRead()
    {
        QList<FeedItem> items;
        for (int minor = 0; minor < 400; ++minor)
            items.append(FeedItem{QStringLiteral("0.%1").arg(minor), QStringLiteral("https://127.0.0.1:1/restolo_0.%1_amd64.deb").arg(minor),
                                  QStringLiteral("4823041"), QStringLiteral("0123456789abcdef0123456789abcdef")});
        items.append(FeedItem{"1.1"});
        const QByteArray feed = feedXml(items);
        QVERIFY(feed.size() > 90 * 1024 && feed.size() < 200 * 1024);
        LocalWebServer server(LocalWebServer::Https);
        server.route(kFeedPath, LocalWebServer::page(feed));
        startCheck(server.url(kFeedPath));
        QVERIFY(waitForCheck(server, 1));
        QTRY_COMPARE(offeredVersion(), QStringLiteral("1.1"));
    }

    // Answers of broken proxies, captive portals and hostile hosts: the check ends quietly (no offer,
    // no record of a check), the connection is closed, and the program answers all the while. The
    // check gives up a transfer silent for a minute, and any after five minutes in all (the release
    // notes too: tst_updatewindow); watched here at ScaledTransferTimes.
    void misbehavingFeedsEndTheCheckInTime_data()
    {
        using M = LocalWebServer::Response;
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("stallAfter"); // body bytes before the silence; -1: the whole feed
        QTest::addColumn<qint64>("promised"); // the time the check gives up after; 0: a bound ends it
        QTest::addColumn<int>("within");      // ms the check may take when a bound ends it
        const qint64 silent = 60 * 1000;
        const qint64 inAll = 5 * 60 * 1000;
        QTest::newRow("one chunk that never ends") << int(M::EndlessChunk) << 0 << qint64(0) << 15000;
        QTest::newRow("well-formed chunks that never end") << int(M::EndlessChunks) << 0 << qint64(0) << 15000;
        QTest::newRow("a header line that never ends") << int(M::EndlessHeaderLine) << 0 << qint64(0) << 5000;
        QTest::newRow("header lines for ever") << int(M::EndlessHeaderLines) << 0 << qint64(0) << 5000;
        QTest::newRow("a byte now and then, past five minutes") << int(M::Drip) << 0 << inAll << 0;
        // curl averages the speed over the last few seconds: silence after data shows some seconds late,
        // silence from the first byte on at the time itself.
        QTest::newRow("silent after part of the feed") << int(M::Stall) << -1 << silent << 0;
        QTest::newRow("silent after the headers") << int(M::Stall) << 0 << silent << 0;
    }
    void misbehavingFeedsEndTheCheckInTime()
    {
        QFETCH(int, how);
        QFETCH(int, stallAfter);
        QFETCH(qint64, promised);
        QFETCH(int, within);
        const ScaledTransferTimes times;
        const qint64 endsAfter = ScaledTransferTimes::scaled(promised);
        const int waitMs = promised ? int(ScaledTransferTimes::waitForEnd(promised)) : within;
        // A whole feed that offers 1.1, then more: cut anywhere, what came is no answer to walk.
        const QByteArray feed = feedXml({FeedItem{"1.1"}});
        QByteArray body = feed + "<!--" + QByteArray(64 * 1024, 'x') + "-->";
        LocalWebServer::Response response = LocalWebServer::misbehaving(LocalWebServer::Response::Misbehaviour(how), body);
        response.stallAfter = stallAfter < 0 ? feed.size() : stallAfter;
        response.dripInterval = 200;
        if (how == LocalWebServer::Response::EndlessChunk || how == LocalWebServer::Response::EndlessChunks)
            response.body = feed; // the feed, then its bytes again and again
        LocalWebServer server(LocalWebServer::Https);
        server.route(kFeedPath, response);
        // The lookup answers at once: the check's own socket is started before any of its events comes.
        HostLookup::setResolver([](const QString&, QObject*, HostLookup::Answer reply) { reply(QStringLiteral("127.0.0.1")); });
        LoopWatch watch;
        startCheck(server.url(kFeedPath));
        const QPointer<UpdateHTTPSocket> socket = UpdaterEngine::updatesocket;
        QVERIFY(socket && socket->isBusy());
        QSignalSpy errors(socket.data(), &HTTPSocket::Error);
        QSignalSpy pages(socket.data(), &HTTPSocket::PageReceived);
        QVERIFY(QTest::qWaitFor([&] { return socket && !socket->isBusy(); }, waitMs));
        const qint64 took = watch.elapsed();
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 2000);
        QTest::qWait(50);
        QVERIFY2(watch.longestStep() < stepBoundMs(), qPrintable(QString::number(watch.longestStep())));
        // Cut off at the bound, or given up: nothing walked, nothing recorded.
        QCOMPARE(errors.size() + pages.size(), 1);
        if (pages.size())
            QVERIFY(socket->bodyCutOff());
        else
            QCOMPARE(errors.first().first().toInt(), int(HTTPSocket::LostConnection));
        QCOMPARE(offeredVersion(), QString());
        QVERIFY(!PreferenceDomain::toDate(PreferenceDomain().copyAppValue("SULastCheckTime")));
        // Timers never fire early, however busy the machine.
        QVERIFY2(took >= endsAfter, qPrintable(QString::number(took)));
    }

    // The socket under the feed, the notes and the installer: a bound stops the transfer at once, a
    // streamed body is handed on as it comes and never kept, and a silent transfer ends.
    void theSocketKeepsItsBounds_data()
    {
        QTest::addColumn<int>("served");    // body bytes; -1 never ends
        QTest::addColumn<int>("bound");     // -1 none
        QTest::addColumn<bool>("streaming");
        QTest::addColumn<int>("kept");      // bytes handed up in PageReceived
        QTest::addColumn<int>("streamed");  // bytes handed on in DataReceived
        QTest::addColumn<bool>("cutOff");
        QTest::newRow("under the bound") << 1000 << 1001 << false << 1000 << 0 << false;
        QTest::newRow("at the bound") << 1000 << 1000 << false << 1000 << 0 << false;
        QTest::newRow("past the bound") << 1001 << 1000 << false << 1000 << 0 << true;
        QTest::newRow("never ends") << -1 << 100000 << false << 100000 << 0 << true;
        QTest::newRow("streamed") << 300000 << -1 << true << 0 << 300000 << false;
        QTest::newRow("streamed past the bound") << 300000 << 200000 << true << 0 << 200000 << true;
        QTest::newRow("streamed, never ends") << -1 << 100000 << true << 0 << 100000 << true;
    }
    void theSocketKeepsItsBounds()
    {
        QFETCH(int, served);
        QFETCH(int, bound);
        QFETCH(bool, streaming);
        QFETCH(int, kept);
        QFETCH(int, streamed);
        QFETCH(bool, cutOff);
        LocalWebServer server(LocalWebServer::Https);
        LocalWebServer::Response response = LocalWebServer::page(QByteArray(qMax(served, 0), 'b'), 200, "text/plain");
        response.neverEnd = served < 0;
        server.route("/body", response);
        HTTPSocket socket;
        socket.setMaximumBodyLength(bound);
        socket.setStreaming(streaming);
        qint64 pieces = 0;
        QByteArray page;
        int pages = 0;
        connect(&socket, &HTTPSocket::DataReceived, this, [&](int status, const QByteArray& data) {
            QCOMPARE(status, 200);
            pieces += data.size();
        });
        connect(&socket, &HTTPSocket::PageReceived, this,
                [&](const QString&, int, const InternetHeaders&, const QByteArray& body) {
                    page = body;
                    ++pages;
                });
        socket.Get(server.url("/body"));
        QTRY_COMPARE_WITH_TIMEOUT(pages, 1, 10000);
        QCOMPARE(page.size(), kept);
        QCOMPARE(pieces, qint64(streamed));
        QCOMPARE(socket.bodyCutOff(), cutOff);
        QTRY_COMPARE(server.openConnections(), 0);
    }

    // A compressed answer is counted as it is delivered, decompressed: a small bomb stops at the bound.
    // Only what is decompressed is announced.
    void aCompressedBodyIsCountedAsDelivered()
    {
        LocalWebServer server(LocalWebServer::Https);
        const QByteArray zeros(8 * 1024 * 1024, '\0');
        // A zlib stream ("deflate" in HTTP): qCompress's output without its length in front.
        LocalWebServer::Response response = LocalWebServer::page(qCompress(zeros, 9).mid(4), 200, "text/plain");
        response.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("deflate")));
        QVERIFY(response.body.size() < 64 * 1024);
        server.route("/bomb", response);
        HTTPSocket socket;
        socket.setMaximumBodyLength(1024 * 1024);
        QSignalSpy pages(&socket, &HTTPSocket::PageReceived);
        socket.Get(server.url("/bomb"));
        QTRY_COMPARE_WITH_TIMEOUT(pages.size(), 1, 10000);
        QCOMPARE(pages.first().at(3).toByteArray(), zeros.left(1024 * 1024));
        QVERIFY(socket.bodyCutOff());
        // What was announced is what is decoded here and in tst_transfers (gzip), nothing more.
        QCOMPARE(server.received.first().acceptEncoding.replace(' ', ""), QByteArray("gzip,deflate"));

        // Whole when under the bound.
        socket.setMaximumBodyLength(-1);
        pages.clear();
        socket.Get(server.url("/bomb"));
        QTRY_COMPARE_WITH_TIMEOUT(pages.size(), 1, 10000);
        QCOMPARE(pages.first().at(3).toByteArray(), zeros);
        QVERIFY(!socket.bodyCutOff());
    }

    // A transfer that falls silent ends as a lost connection: before any answer, or after the headers
    // and part of the body, which is never handed up as if it were the whole.
    void aSilentTransferEnds_data()
    {
        QTest::addColumn<bool>("partly");
        QTest::newRow("before any answer") << false;
        QTest::newRow("after part of the body") << true;
    }
    void aSilentTransferEnds()
    {
        QFETCH(bool, partly);
        LocalWebServer server(LocalWebServer::Https);
        LocalWebServer::Response stall = LocalWebServer::misbehaving(LocalWebServer::Response::Stall, QByteArray(3000, 'b'));
        stall.stallAfter = 1000;
        server.route("/silent", partly ? stall : LocalWebServer::hanging());
        HTTPSocket socket;
        // Also the time to connect: room for a TLS handshake in the slowest build on a busy machine.
        socket.setIdleTimeout(2500);
        QSignalSpy errors(&socket, &HTTPSocket::Error);
        QSignalSpy pages(&socket, &HTTPSocket::PageReceived);
        QElapsedTimer clock;
        clock.start();
        socket.Get(server.url("/silent"));
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 12000);
        // Counted in whole seconds, rounded up.
        QVERIFY2(clock.elapsed() >= 2900, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(errors.first().first().toInt(), int(HTTPSocket::LostConnection));
        QTRY_COMPARE(server.openConnections(), 0);
        QCOMPARE(pages.size(), 0);
    }

private:
    QString offeredVersion() const { return m_case->watch.offered(); }

    std::unique_ptr<FeedCase> m_case;
};

QTEST_MAIN(UpdateFeedTest)
#include "tst_updatefeed.moc"

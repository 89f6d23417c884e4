// The desktop's proxy setting (here the http_proxy environment, as libproxy reads it for Qt) carries
// both requests of the update, the feed and the installer, through a real tinyproxy.
#include "support/LocalWebServer.h"
#include "support/TestApp.h"
#include "support/Tinyproxy.h"
#include "support/UpdateFeeds.h"
#include "support/UpdateFixture.h"
#include "support/UrlCatcher.h"
#include "platform/HTTPSocket.h"
#include "core/UpdateHTTPSocket.h"
#include "update/UpdateWindow.h"
#include "core/UpdaterEngine.h"

#include <QCryptographicHash>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {
const QString kFeedPath = QStringLiteral("/ZOKARestoloUpdates.xml");

// Sets proxy variables for one case and takes them away again.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const QList<QPair<QByteArray, QString>>& values)
    {
        for (const auto& [name, value] : values) {
            qputenv(name.constData(), value.toUtf8());
            m_names.append(name);
        }
    }
    ~ProxyEnvironment()
    {
        for (const QByteArray& name : m_names)
            qunsetenv(name.constData());
    }

private:
    QList<QByteArray> m_names;
};
} // namespace

class UpdateProxyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { m_fixture = std::make_unique<UpdateFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void theDesktopProxyIsPutOnTheSocket_data()
    {
        QTest::addColumn<QString>("httpProxy");
        QTest::addColumn<QString>("httpsProxy");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("none: a direct connection") << "" << "" << "https://updates.example.com/f.xml" << "" << 0;
        QTest::newRow("http_proxy") << "http://proxy.example:3128" << "" << "https://updates.example.com/f.xml"
                                    << "proxy.example" << 3128;
        QTest::newRow("https_proxy for an https address") << "http://a.example:3128" << "http://b.example:8080"
                                                          << "https://updates.example.com/f.xml" << "b.example" << 8080;
        QTest::newRow("http_proxy for an http address") << "http://a.example:3128" << "http://b.example:8080"
                                                        << "http://127.0.0.1:8000/f.xml" << "a.example" << 3128;
    }
    void theDesktopProxyIsPutOnTheSocket()
    {
        QFETCH(QString, httpProxy);
        QFETCH(QString, httpsProxy);
        QFETCH(QString, address);
        QFETCH(QString, host);
        QFETCH(int, port);
        QList<QPair<QByteArray, QString>> values;
        if (!httpProxy.isEmpty())
            values.append({"http_proxy", httpProxy});
        if (!httpsProxy.isEmpty())
            values.append({"https_proxy", httpsProxy});
        ProxyEnvironment environment(values);
        HTTPSocket socket;
        UpdaterEngine::SetSocketProxy(&socket, address);
        QCOMPARE(socket.HTTPProxyAddress, host);
        QCOMPARE(socket.HTTPProxyPort, port);
    }

    void theFeedAndTheInstallerGoThroughTheProxy_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("https through CONNECT") << true;
        QTest::newRow("http on this computer") << false;
    }
    void theFeedAndTheInstallerGoThroughTheProxy()
    {
        QFETCH(bool, tls);
        Tinyproxy proxy;
        QVERIFY2(proxy.isRunning(), "tinyproxy did not start");
        ProxyEnvironment environment({{"http_proxy", proxy.address()}});
        LocalWebServer server(tls ? LocalWebServer::Https : LocalWebServer::Http);
        const QByteArray bytes(4096, 'z');
        const QString md5 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
        server.route(kFeedPath, LocalWebServer::page(feedXml(
                                    {FeedItem{"1.1", server.url("/restolo.deb"), QString::number(bytes.size()), md5}})));
        server.route("/restolo.deb", LocalWebServer::page(bytes, 200, "application/octet-stream"));
        UrlCatcher desktop({QStringLiteral("file")});
        MessageLog log;

        UpdaterEngine::setSecondLaunchFlag(true);
        UpdaterEngine::Init(server.url(kFeedPath), QStringLiteral("ZOKA Restolo"), false);
        QTRY_VERIFY_WITH_TIMEOUT(UpdateWindow::existing() && UpdateWindow::existing()->isVisible(), 10000);
        QCOMPARE(UpdaterEngine::updatesocket->HTTPProxyPort, int(proxy.port()));
        UpdateWindow* window = UpdateWindow::existing();
        QTimer::singleShot(0, window, [window] { QTest::mouseClick(window->InstallButton, Qt::LeftButton); });
        QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(99); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(desktop.opened.size(), 1);
        QVERIFY(log.texts.isEmpty());
        QCOMPARE(server.requests, (QStringList{kFeedPath, "/restolo.deb"}));

        // What the proxy saw: the two requests themselves, or two tunnels to the server.
        const QString target = QStringLiteral("127.0.0.1:%1").arg(server.port());
        if (tls) {
            QTRY_COMPARE(proxy.log().count(QStringLiteral("CONNECT ") + target), 2);
        } else {
            QTRY_VERIFY(proxy.log().contains(QStringLiteral("GET http://%1%2").arg(target, kFeedPath)));
            QVERIFY(proxy.log().contains(QStringLiteral("GET http://%1/restolo.deb").arg(target)));
        }
    }

    void aProxyThatIsDownStopsTheCheck()
    {
        // The request goes to the proxy, never around it: with the proxy gone, the server hears nothing.
        quint16 deadPort = 0;
        {
            Tinyproxy gone;
            deadPort = gone.port();
        }
        QVERIFY(deadPort);
        ProxyEnvironment environment({{"http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(deadPort)}});
        LocalWebServer server(LocalWebServer::Https);
        server.route(kFeedPath, LocalWebServer::page(feedXml({FeedItem{"1.1"}})));
        MessageLog log;
        UpdaterEngine::setSecondLaunchFlag(true);
        UpdaterEngine::Init(server.url(kFeedPath), QStringLiteral("ZOKA Restolo"), false);
        QTRY_VERIFY(UpdaterEngine::updatesocket);
        QTRY_VERIFY(!UpdaterEngine::updatesocket->isBusy());
        QTest::qWait(100);
        QVERIFY(server.requests.isEmpty());
        QVERIFY(!UpdateWindow::existing());
        QVERIFY(log.texts.isEmpty());
    }

private:
    std::unique_ptr<UpdateFixture> m_fixture;
};

QTEST_MAIN(UpdateProxyTest)
#include "tst_updateproxy.moc"

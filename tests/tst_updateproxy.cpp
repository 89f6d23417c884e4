// The desktop's proxy setting (here the proxy variables of the environment, read by libproxy, or by our
// own code without it) carries both requests of the update, the feed and the installer, through a real
// tinyproxy.
#include "support/LocalWebServer.h"
#include "support/TestApp.h"
#include "support/Tinyproxy.h"
#include "support/UpdateFeeds.h"
#include "support/UpdateFixture.h"
#include "support/UrlCatcher.h"
#include "platform/HTTPSocket.h"
#include "platform/SystemProxy.h"
#include "core/UpdateHTTPSocket.h"
#include "update/UpdateWindow.h"
#include "core/UpdaterEngine.h"

#include <QCryptographicHash>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <dlfcn.h>
#include <pthread.h>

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

    // The desktop's proxy for an address: libproxy's answer (here from the environment, which it
    // reads), or without libproxy the environment's as curl reads it.
    void theDesktopProxyForAnAddress_data()
    {
        QTest::addColumn<bool>("libproxy");
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        const QString https = QStringLiteral("https://updates.example.com/f.xml");
        const QString http = QStringLiteral("http://127.0.0.1:8000/f.xml");
        const QStringList both = {"http_proxy=http://a.example:3128", "https_proxy=http://b.example:8080"};
        for (const bool libproxy : {true, false}) {
            const char* by = libproxy ? "libproxy" : "no libproxy";
            QTest::addRow("%s, none: a direct connection", by) << libproxy << QStringList{} << https << "" << 0;
            QTest::addRow("%s, http_proxy", by)
                << libproxy << QStringList{"http_proxy=http://proxy.example:3128"} << https << "proxy.example" << 3128;
            QTest::addRow("%s, https_proxy for an https address", by)
                << libproxy << both << https << "b.example" << 8080;
            QTest::addRow("%s, http_proxy for an http address", by) << libproxy << both << http << "a.example" << 3128;
        }
        QTest::newRow("no libproxy, HTTPS_PROXY") << false << QStringList{"HTTPS_PROXY=c.example:8000"} << https
                                                  << "c.example" << 8000;
        QTest::newRow("no libproxy, HTTP_PROXY is not read")
            << false << QStringList{"HTTP_PROXY=http://c.example:8000"} << http << "" << 0;
        QTest::newRow("no libproxy, all_proxy") << false << QStringList{"all_proxy=http://d.example:81"} << https
                                                << "d.example" << 81;
        QTest::newRow("no libproxy, no_proxy names the host")
            << false << QStringList{"https_proxy=http://b.example:8080", "no_proxy=localhost, updates.example.com"}
            << https << "" << 0;
        QTest::newRow("no libproxy, no_proxy names its domain")
            << false << QStringList{"https_proxy=http://b.example:8080", "no_proxy=.example.com"} << https << "" << 0;
        QTest::newRow("no libproxy, no_proxy names another host")
            << false << QStringList{"https_proxy=http://b.example:8080", "no_proxy=ample.com,other.example.com"}
            << https << "b.example" << 8080;
        QTest::newRow("no libproxy, no_proxy *")
            << false << QStringList{"https_proxy=http://b.example:8080", "no_proxy=*"} << https << "" << 0;
        QTest::newRow("no libproxy, a SOCKS proxy is not an HTTP one")
            << false << QStringList{"https_proxy=socks5://b.example:1080"} << https << "" << 0;
    }
    void theDesktopProxyForAnAddress()
    {
        QFETCH(bool, libproxy);
        QFETCH(QStringList, variables);
        QFETCH(QString, address);
        QFETCH(QString, host);
        QFETCH(int, port);
        QList<QPair<QByteArray, QString>> values;
        for (const QString& variable : variables)
            values.append({variable.section('=', 0, 0).toUtf8(), variable.section('=', 1)});
        ProxyEnvironment environment(values);
        SystemProxy::useLibraryForTests(libproxy ? "libproxy.so.1" : "libproxy-not-installed.so.1");
        const auto found = SystemProxy::httpProxyFor(QUrl(address));
        SystemProxy::useLibraryForTests("libproxy.so.1");
        QCOMPARE(found ? found->host : QString(), host);
        QCOMPARE(found ? found->port : 0, port);
    }

    // Finding the proxy out can take long (a PAC file fetched): the question is asked on the network
    // thread as the request starts, the request goes through the proxy found, and the socket keeps it.
    void theProxyIsAskedForWhereTheTransfersRun()
    {
        const QString fake = QCoreApplication::applicationDirPath() + QStringLiteral("/test-fixtures/libfakeproxy.so");
        void* library = ::dlopen(QFile::encodeName(fake).constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(library, ::dlerror());
        const auto* askedOn = static_cast<const pthread_t*>(::dlsym(library, "fake_libproxy_asked_on"));
        const auto* questions = static_cast<const int*>(::dlsym(library, "fake_libproxy_questions"));
        QVERIFY(askedOn && questions);
        Tinyproxy proxy;
        QVERIFY2(proxy.isRunning(), "tinyproxy did not start");
        ProxyEnvironment environment({{"FAKE_LIBPROXY_ANSWER", proxy.address()}});
        SystemProxy::useLibraryForTests(QFile::encodeName(fake));
        LocalWebServer server(LocalWebServer::Http);
        server.route(kFeedPath, LocalWebServer::page(feedXml({FeedItem{"1.1"}})));

        HTTPSocket socket;
        QSignalSpy pages(&socket, &HTTPSocket::PageReceived);
        UpdaterEngine::SetSocketProxy(&socket, server.url(kFeedPath));
        socket.Get(server.url(kFeedPath));
        QTRY_COMPARE_WITH_TIMEOUT(pages.size(), 1, 20000);
        SystemProxy::useLibraryForTests("libproxy.so.1");
        QCOMPARE(pages.first().at(1).toInt(), 200);
        QCOMPARE(*questions, 1);
        QVERIFY2(!::pthread_equal(*askedOn, ::pthread_self()), "the proxy was asked for on the window thread");
        QCOMPARE(socket.HTTPProxyAddress, QStringLiteral("127.0.0.1"));
        QCOMPARE(socket.HTTPProxyPort, int(proxy.port()));
        QTRY_VERIFY(proxy.log().contains(QStringLiteral("GET http://127.0.0.1:%1%2").arg(server.port()).arg(kFeedPath)));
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

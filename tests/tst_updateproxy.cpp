// The desktop's proxy setting (here the proxy variables of the environment, read by libproxy, or by our
// own code without it) carries both requests of the update, the feed and the installer, through a real
// tinyproxy.
#include "support/LocalWebServer.h"
#include "support/TestApp.h"
#include "support/TimeBounds.h"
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
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <dlfcn.h>
#include <pthread.h>

namespace {
// The path the local web server serves the feed under, used by every case that fetches one.
const QString kFeedPath = QStringLiteral("/ZOKARestoloUpdates.xml");

// Sets proxy variables for one case and takes them away again.
class ProxyEnvironment {
public:
    // Clears all eight proxy variable names, in both cases, before setting the given ones. Only
    // the names it sets are remembered.
    explicit ProxyEnvironment(const QList<QPair<QByteArray, QString>>& values)
    {
        // Whatever the run left set does not count.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                 "no_proxy", "NO_PROXY"})
            qunsetenv(name);
        // A name given twice is set twice, and the later value stays.
        for (const auto& [name, value] : values) {
            qputenv(name.constData(), value.toUtf8());
            m_names.append(name);
        }
    }
    // Unsets only the names this case set. The variables cleared in the constructor stay cleared
    // after the case.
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
    // QtTest calls init and cleanup around every function and every data row, so each row gets a
    // fresh fixture that is destroyed after it.
    void init() { m_fixture = std::make_unique<UpdateFixture>(); }
    void cleanup() { m_fixture.reset(); }

    // The desktop's proxy for an address, from the environment: libproxy 0.4's answer, and without
    // libproxy the same answer from our own reading of the variables. Each case runs against both; the
    // answers are those of Debian 12's libproxy1v5 (0.4.18).
    void theDesktopProxyForAnAddress_data()
    {
        // host is empty and port is 0 where a direct connection is expected. Port 0 also stands
        // for a proxy named without a port.
        QTest::addColumn<bool>("libproxy");
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        struct Case {
            const char* name;
            QStringList variables;
            const char* address;
            const char* host;
            int port;
        };
        const char* https = "https://a.example.com/f.xml";
        const char* local = "http://127.0.0.1:8000/f.xml";
        // The http_proxy value most cases start from, so each row shows what its other variables
        // change about it.
        const QString p = QStringLiteral("http_proxy=http://p.example:3128");
        const QList<Case> cases = {
            {"none: a direct connection", {}, https, "", 0},
            {"http_proxy, for https too", {p}, https, "p.example", 3128},
            {"http_proxy for http", {p}, local, "p.example", 3128},
            {"HTTP_PROXY alone", {"HTTP_PROXY=http://c.example:8000"}, local, "c.example", 8000},
            {"http_proxy before HTTP_PROXY", {p, "HTTP_PROXY=http://c.example:8000"}, https, "p.example", 3128},
            {"https_proxy for https", {p, "https_proxy=http://b.example:8080"}, https, "b.example", 8080},
            {"HTTPS_PROXY for https", {p, "HTTPS_PROXY=http://b.example:8080"}, https, "b.example", 8080},
            {"https_proxy not for http", {"https_proxy=http://b.example:8080"}, local, "", 0},
            {"an empty https_proxy hides http_proxy", {p, "https_proxy="}, https, "", 0},
            {"an empty http_proxy hides HTTP_PROXY", {"http_proxy=", "HTTP_PROXY=http://c.example:8000"}, https, "", 0},
            {"all_proxy is not read", {"all_proxy=http://d.example:81"}, https, "", 0},
            {"ALL_PROXY is not read", {"ALL_PROXY=http://d.example:81"}, https, "", 0},
            {"a value without a scheme", {"http_proxy=p.example:3128"}, https, "", 0},
            {"an address and port without a scheme", {"http_proxy=10.1.2.3:3128"}, https, "", 0},
            {"a blank before the scheme", {"http_proxy= http://p.example:3128"}, https, "", 0},
            {"no port", {"http_proxy=http://p.example"}, https, "p.example", 0},
            {"the scheme and host in capitals", {"http_proxy=HTTP://P.EXAMPLE:3128"}, https, "p.example", 3128},
            {"a user and password", {"http_proxy=http://u:pw@p.example:3128"}, https, "p.example", 3128},
            {"a SOCKS proxy is not an HTTP one", {"http_proxy=socks5://p.example:1080"}, https, "", 0},
            {"an https proxy is not an HTTP one", {"http_proxy=https://p.example:3128"}, https, "", 0},
            {"no_proxy: the host", {p, "no_proxy=localhost, a.example.com"}, https, "", 0},
            {"no_proxy: a domain is not its subdomains", {p, "no_proxy=example.com"}, https, "p.example", 3128},
            {"no_proxy: the domain itself", {p, "no_proxy=example.com"}, "https://example.com/", "", 0},
            {"no_proxy: .domain, its subdomains", {p, "no_proxy=.example.com"}, https, "", 0},
            {"no_proxy: .domain, not the domain", {p, "no_proxy=.example.com"}, "https://example.com/", "p.example", 3128},
            {"no_proxy: *.domain", {p, "no_proxy=*.example.com"}, "https://b.a.example.com/", "", 0},
            {"no_proxy: *.domain, not the domain", {p, "no_proxy=*.example.com"}, "https://example.com/", "p.example", 3128},
            {"no_proxy: *suffix", {p, "no_proxy=*example.com"}, https, "", 0},
            {"no_proxy: * alone names nothing", {p, "no_proxy=*"}, https, "p.example", 3128},
            {"no_proxy: another name", {p, "no_proxy=ample.com,other.example.com"}, https, "p.example", 3128},
            {"no_proxy: case counts", {p, "no_proxy=A.EXAMPLE.COM"}, https, "p.example", 3128},
            {"no_proxy: the address in capitals", {p, "no_proxy=a.example.com"}, "https://A.Example.COM/", "", 0},
            {"no_proxy: blanks are not separators", {p, "no_proxy=x.org a.example.com"}, https, "p.example", 3128},
            {"NO_PROXY alone", {p, "NO_PROXY=a.example.com"}, https, "", 0},
            {"an empty no_proxy hides NO_PROXY", {p, "no_proxy=", "NO_PROXY=a.example.com"}, https, "p.example", 3128},
            {"no_proxy: the port of https", {p, "no_proxy=a.example.com:443"}, https, "", 0},
            {"no_proxy: another port", {p, "no_proxy=a.example.com:8443"}, https, "p.example", 3128},
            {"no_proxy: the port given", {p, "no_proxy=*.example.com:8443"}, "https://a.example.com:8443/", "", 0},
            {"no_proxy: a network", {p, "no_proxy=10.0.0.0/8"}, "https://10.1.2.3/", "", 0},
            {"no_proxy: outside the network", {p, "no_proxy=10.0.0.0/8"}, "https://11.1.2.3/", "p.example", 3128},
            {"no_proxy: a network by its mask", {p, "no_proxy=10.1.2.3/255.255.0.0"}, "https://10.1.9.9/", "", 0},
            {"no_proxy: a prefix too long", {p, "no_proxy=10.0.0.0/33"}, "https://10.1.2.3/", "p.example", 3128},
            {"no_proxy: an address and its port", {p, "no_proxy=10.1.2.3:443"}, "https://10.1.2.3/", "", 0},
            {"no_proxy: an address, another port", {p, "no_proxy=10.1.2.3:80"}, "https://10.1.2.3/", "p.example", 3128},
            {"no_proxy: a loopback network", {p, "no_proxy=127.0.0.0/8"}, local, "", 0},
            {"no_proxy: an address written short", {p, "no_proxy=127.1"}, local, "", 0},
            {"no_proxy: a name is not looked up", {p, "no_proxy=localhost"}, local, "p.example", 3128},
            {"no_proxy: an IPv6 address in brackets", {p, "no_proxy=[::1]"}, "http://[::1]:8000/", "", 0},
            {"no_proxy: an IPv6 address bare", {p, "no_proxy=::1"}, "http://[::1]:8000/", "p.example", 3128},
            {"no_proxy: <local>, a name without a dot", {p, "no_proxy=<local>"}, "http://localhost:8000/", "", 0},
            {"no_proxy: <local>, an address", {p, "no_proxy=<local>"}, local, "p.example", 3128},
        };
        // Every case is added twice, once with libproxy and once without, so the two readings must
        // give the same answers.
        for (const bool libproxy : {true, false}) {
            for (const Case& c : cases)
                QTest::addRow("%s, %s", libproxy ? "libproxy" : "no libproxy", c.name)
                    << libproxy << c.variables << QString::fromLatin1(c.address) << QString::fromLatin1(c.host) << c.port;
        }
    }
    void theDesktopProxyForAnAddress()
    {
        QFETCH(bool, libproxy);
        QFETCH(QStringList, variables);
        QFETCH(QString, address);
        QFETCH(QString, host);
        QFETCH(int, port);
        if (libproxy) {
            // Only the presence of the library is checked here. The handle is closed again at
            // once.
            void* library = ::dlopen("libproxy.so.1", RTLD_NOW | RTLD_LOCAL);
            if (!library)
                QSKIP("libproxy is not installed: its answers are not checked here");
            ::dlclose(library);
        }
        QList<QPair<QByteArray, QString>> values;
        for (const QString& variable : variables)
            values.append({variable.section('=', 0, 0).toUtf8(), variable.section('=', 1)});
        ProxyEnvironment environment(values);
        // The not-installed name cannot load, which sends SystemProxy to its own reading of the
        // variables. The real library is put back before the comparisons, because a failing
        // QCOMPARE returns from the function and would otherwise leave the override in place for
        // later tests.
        SystemProxy::useLibraryForTests(libproxy ? "libproxy.so.1" : "libproxy-not-installed.so.1");
        const auto found = SystemProxy::httpProxyFor(QUrl(address));
        SystemProxy::useLibraryForTests("libproxy.so.1");
        // No answer compares as an empty host and port 0.
        QCOMPARE(found ? found->host : QString(), host);
        QCOMPARE(found ? found->port : 0, port);
    }

    // Finding the proxy out can take long (a PAC file fetched): the question is asked on the network
    // thread as the request starts, the request goes through the proxy found, and the socket keeps it.
    void theProxyIsAskedForWhereTheTransfersRun()
    {
        const QString fake = QCoreApplication::applicationDirPath() + QStringLiteral("/test-fixtures/libfakeproxy.so");
        // The test opens the same file that SystemProxy later loads. dlopen gives both the same
        // loaded object, so the counters read here are the ones the fake library writes when
        // asked.
        void* library = ::dlopen(QFile::encodeName(fake).constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(library, ::dlerror());
        const auto* askedOn = static_cast<const pthread_t*>(::dlsym(library, "fake_libproxy_asked_on"));
        const auto* questions = static_cast<const int*>(::dlsym(library, "fake_libproxy_questions"));
        QVERIFY(askedOn && questions);
        Tinyproxy proxy;
        QVERIFY2(proxy.isRunning(), "tinyproxy did not start");
        // The fake library is told through the environment to answer with tinyproxy's address.
        ProxyEnvironment environment({{"FAKE_LIBPROXY_ANSWER", proxy.address()}});
        SystemProxy::useLibraryForTests(QFile::encodeName(fake));
        LocalWebServer server(LocalWebServer::Http);
        server.route(kFeedPath, LocalWebServer::page(feedXml({FeedItem{"1.1"}})));

        HTTPSocket socket;
        QSignalSpy pages(&socket, &HTTPSocket::PageReceived);
        // The proxy is set on the socket before Get, which starts the request that asks the
        // question.
        UpdaterEngine::SetSocketProxy(&socket, server.url(kFeedPath));
        socket.Get(server.url(kFeedPath));
        QTRY_COMPARE_WITH_TIMEOUT(pages.size(), 1, 20000);
        // The real library is put back before the checks, so a failed check cannot leave the fake
        // in place.
        SystemProxy::useLibraryForTests("libproxy.so.1");
        QCOMPARE(pages.first().at(1).toInt(), 200);
        // Exactly one question was asked for the one request.
        QCOMPARE(*questions, 1);
        QVERIFY2(!::pthread_equal(*askedOn, ::pthread_self()), "the proxy was asked for on the window thread");
        QCOMPARE(socket.HTTPProxyAddress, QStringLiteral("127.0.0.1"));
        QCOMPARE(socket.HTTPProxyPort, int(proxy.port()));
        // Only a proxy receives a GET with the full address in it. QTRY waits for tinyproxy to
        // write its log.
        QTRY_VERIFY(proxy.log().contains(QStringLiteral("GET http://127.0.0.1:%1%2").arg(server.port()).arg(kFeedPath)));
    }

    // The desktop's answer holds for the address it was asked for: a socket asked again for another
    // address (as the update window's sockets are), or led there by a redirect (the installer's host
    // may send it to a mirror), takes the answer for that one. Here the first address goes through the
    // proxy, which is then stopped, and the second, which no_proxy names, must go straight.
    void theProxyFoundIsForItsAddressOnly_data()
    {
        QTest::addColumn<bool>("redirect");
        QTest::newRow("the socket asked again for another address") << false;
        QTest::newRow("a redirect to another host") << true;
    }
    void theProxyFoundIsForItsAddressOnly()
    {
        QFETCH(bool, redirect);
        auto proxy = std::make_unique<Tinyproxy>();
        QVERIFY2(proxy->isRunning(), "tinyproxy did not start");
        ProxyEnvironment environment({{"http_proxy", proxy->address()}, {"no_proxy", QStringLiteral("localhost")}});
        LocalWebServer server(LocalWebServer::Http);
        const QString second = QStringLiteral("http://localhost:%1/second").arg(server.port());
        server.route("/first", redirect ? LocalWebServer::redirect(second) : LocalWebServer::page("first"));
        server.route("/second", LocalWebServer::page("second"));

        HTTPSocket socket;
        QSignalSpy pages(&socket, &HTTPSocket::PageReceived);
        QSignalSpy errors(&socket, &HTTPSocket::Error);
        UpdaterEngine::SetSocketProxy(&socket, server.url("/first"));
        socket.Get(server.url("/first"));
        // Waits for a page or an error, so a failure ends the wait early and the next line shows
        // which one came.
        QTRY_COMPARE_WITH_TIMEOUT(pages.size() + errors.size(), 1, kExchangeWaitMs);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(socket.HTTPProxyPort, int(proxy->port()));
        QVERIFY(proxy->log().contains(QStringLiteral("GET http://127.0.0.1:%1/first").arg(server.port())));
        // Stopping tinyproxy here makes any reuse of the first answer fail as an error on the
        // second request.
        proxy.reset();

        if (redirect) {
            QCOMPARE(pages.first().at(1).toInt(), 302);
            // The redirect is followed to the Location header of the 302 page.
            socket.FollowRedirect(pages.first().at(2).value<InternetHeaders>().Value(QStringLiteral("Location")));
        } else {
            UpdaterEngine::SetSocketProxy(&socket, second);
            socket.Get(second);
        }
        QTRY_COMPARE_WITH_TIMEOUT(pages.size() + errors.size(), 2, kExchangeWaitMs);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(1).toString()));
        QCOMPARE(pages.last().at(1).toInt(), 200);
        QCOMPARE(pages.last().at(3).toByteArray(), QByteArray("second"));
        // An empty proxy address shows that the socket dropped the answer it held for the first
        // address.
        QCOMPARE(socket.HTTPProxyAddress, QString());
    }

    // libproxy may take long to answer (a PAC file on a slow server): the transfers that do not wait
    // for that answer go on meanwhile.
    void aSlowProxyAnswerHoldsNoOtherTransfer()
    {
        const QString fake = QCoreApplication::applicationDirPath() + QStringLiteral("/test-fixtures/libfakeproxy.so");
        void* library = ::dlopen(QFile::encodeName(fake).constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(library, ::dlerror());
        // While hold is 1, the fake library keeps its answer back. waiting tells the test that a
        // question is blocked inside it.
        auto* hold = static_cast<std::atomic<int>*>(::dlsym(library, "fake_libproxy_hold"));
        auto* waiting = static_cast<std::atomic<int>*>(::dlsym(library, "fake_libproxy_waiting"));
        QVERIFY(hold && waiting);
        SystemProxy::useLibraryForTests(QFile::encodeName(fake));
        LocalWebServer server(LocalWebServer::Http);
        server.route(kFeedPath, LocalWebServer::page(feedXml({FeedItem{"1.1"}})));
        // Whatever fails, the question ends before the library goes.
        *hold = 1;
        const auto release = qScopeGuard([hold] {
            *hold = 0;
            SystemProxy::useLibraryForTests("libproxy.so.1");
        });

        HTTPSocket asking;
        QSignalSpy asked(&asking, &HTTPSocket::PageReceived);
        UpdaterEngine::SetSocketProxy(&asking, server.url(kFeedPath));
        asking.Get(server.url(kFeedPath));
        // The question is blocked in the library before the second transfer starts.
        QTRY_VERIFY_WITH_TIMEOUT(waiting->load(), kExchangeWaitMs);

        HTTPSocket other;
        QSignalSpy pages(&other, &HTTPSocket::PageReceived);
        // This socket gets no proxy set and so asks no question. It has to finish while the other
        // request is still held.
        other.Get(server.url(kFeedPath));
        QTRY_COMPARE_WITH_TIMEOUT(pages.size(), 1, kExchangeWaitMs);
        QCOMPARE(pages.first().at(1).toInt(), 200);
        // waiting still set and asked still empty prove that the second transfer ended while the
        // question was blocked.
        QVERIFY(waiting->load());
        QVERIFY(asked.isEmpty());

        *hold = 0;
        // Once released, the held request goes on and gets its page.
        QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, kExchangeWaitMs);
        QCOMPARE(asked.first().at(1).toInt(), 200);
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
        // The feed gives the installer's exact size and MD5, so the download only counts if the
        // bytes that came through the proxy match.
        const QString md5 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
        server.route(kFeedPath, LocalWebServer::page(feedXml(
                                    {FeedItem{"1.1", server.url("/restolo.deb"), QString::number(bytes.size()), md5}})));
        server.route("/restolo.deb", LocalWebServer::page(bytes, 200, "application/octet-stream"));
        // Catches the file URLs the desktop is asked to open. One must arrive once the installer
        // is downloaded.
        UrlCatcher desktop({QStringLiteral("file")});
        MessageLog log;

        UpdaterEngine::setSecondLaunchFlag(true);
        UpdaterEngine::Init(server.url(kFeedPath), QStringLiteral("ZOKA Restolo"), false);
        QTRY_VERIFY_WITH_TIMEOUT(UpdateWindow::existing() && UpdateWindow::existing()->isVisible(), 10000);
        // The update socket keeps the proxy found for the feed's address.
        QCOMPARE(UpdaterEngine::updatesocket->HTTPProxyPort, int(proxy.port()));
        UpdateWindow* window = UpdateWindow::existing();
        // The click is queued so that it runs inside the event loop started below. The
        // twenty-second timer exits with 99, so a hang fails the comparison instead of blocking
        // the test.
        QTimer::singleShot(0, window, [window] { QTest::mouseClick(window->InstallButton, Qt::LeftButton); });
        QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(99); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(desktop.opened.size(), 1);
        QVERIFY(log.texts.isEmpty());
        // The server saw the feed first and then the installer, once each.
        QCOMPARE(server.requests, (QStringList{kFeedPath, "/restolo.deb"}));

        // What the proxy saw: the two requests themselves, or two tunnels to the server.
        const QString target = QStringLiteral("127.0.0.1:%1").arg(server.port());
        if (tls) {
            // Over TLS the proxy sees only tunnels, one CONNECT per request to the same target.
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
            // tinyproxy is started and stopped only to obtain a port it listened on and has given
            // up again. The nonzero check confirms that it did start.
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
        // Waits until the update socket exists and has finished with its request. The short wait
        // after that lets any late event land before the checks.
        QTRY_VERIFY(UpdaterEngine::updatesocket);
        QTRY_VERIFY(!UpdaterEngine::updatesocket->isBusy());
        QTest::qWait(100);
        // The server got no request, no window opened and no message was logged: the check stops
        // silently.
        QVERIFY(server.requests.isEmpty());
        QVERIFY(!UpdateWindow::existing());
        QVERIFY(log.texts.isEmpty());
    }

private:
    // Created in init and reset in cleanup, so one fixture covers exactly one function or data
    // row.
    std::unique_ptr<UpdateFixture> m_fixture;
};

QTEST_MAIN(UpdateProxyTest)
#include "tst_updateproxy.moc"

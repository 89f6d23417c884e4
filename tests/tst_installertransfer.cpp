// The installer's transfer through the update window: a server or proxy that never lets it begin ends
// in the network error while the windows keep answering, and an installer is stored as it was sent.
#include "support/LocalWebServer.h"
#include "support/LoopWatch.h"
#include "support/TestApp.h"
#include "support/TimeBounds.h"
#include "support/UpdateFixture.h"
#include "support/UrlCatcher.h"
#include "platform/HTTPSocket.h"
#include "update/UpdateWindow.h"
#include "core/UpdaterEngine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

namespace {
// Records "1.1" as the last update version before the window is set up, so a failed transfer can
// be seen clearing it again; the window is the shared instance, set up with the offered version,
// the installer's address, its byte length and its MD5 digest.
UpdateWindow* offer(const QString& url, int length, const QString& md5)
{
    UpdaterEngine::setLastUpdateVersion(QStringLiteral("1.1"));
    UpdateWindow* window = UpdateWindow::instance();
    window->Init(QStringLiteral("1.1"), QString(), url, length, md5, QStringLiteral("ZOKA Restolo"));
    return window;
}

// Lowercase hex of the MD5, the digest form passed to the window with the installer's length.
QString md5Of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}
} // namespace

class InstallerTransferTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each test function, and each data row, gets a fresh fixture; its temporary folder is where
    // an installer file would appear.
    void init() { m_fixture = std::make_unique<UpdateFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void anInstallerNeverReachedEndsInTheNetworkError_data()
    {
        QTest::addColumn<bool>("throughProxy");
        QTest::newRow("a proxy's 407 whose body never ends") << true;
        QTest::newRow("a host that never answers TLS") << false;
    }
    void anInstallerNeverReachedEndsInTheNetworkError()
    {
        QFETCH(bool, throughProxy);
        LocalWebServer target(LocalWebServer::Https);
        target.route("/restolo.deb", LocalWebServer::page("never reached", 200, "application/octet-stream"));
        LocalWebServer proxy;
        // A 407 whose chunked body never ends: the transfer through the proxy never gets past the
        // proxy's answer.
        LocalWebServer::Response endless = LocalWebServer::misbehaving(LocalWebServer::Response::EndlessChunks);
        endless.status = 407;
        proxy.route("*", endless);
        LocalWebServer silent;
        silent.route("*", LocalWebServer::hanging());
        MessageLog log;
        // With the proxy the request names the real target, which must never see it; without it
        // the address is the silent server, which accepts the connection but never answers TLS.
        const QString address = throughProxy ? target.url("/restolo.deb")
                                             : QStringLiteral("https://127.0.0.1:%1/restolo.deb").arg(silent.port());
        UpdateWindow* window = offer(address, 13, md5Of("never reached"));
        // The 1000 ms idle limit is what produces the "Nothing arrived for 1 s" text checked
        // below.
        window->sock->setIdleTimeout(1000);
        if (throughProxy) {
            window->sock->HTTPProxyAddress = QStringLiteral("127.0.0.1");
            window->sock->HTTPProxyPort = proxy.port();
        }
        // Measures the longest event-loop step while the transfer hangs, to show the windows kept
        // answering.
        LoopWatch watch;
        QTest::mouseClick(window->InstallButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(log.texts.size(), 1, kExchangeWaitMs);
        QVERIFY2(log.texts.first().contains(QLatin1String("Nothing arrived for 1 s")), qPrintable(log.texts.first()));
        QVERIFY2(log.texts.first().endsWith(QLatin1String("102: This code means that you lost your connection.")),
                 qPrintable(log.texts.first()));
        QCOMPARE(UpdaterEngine::LastUpdateVersion(), QString());
        QVERIFY2(watch.longestStep() < stepBoundMs(), qPrintable(QString::number(watch.longestStep())));
        QVERIFY(target.requests.isEmpty());
        // No installer file begun.
        QCOMPARE(QDir(m_fixture->tmpPath()).entryList(QDir::Files | QDir::System | QDir::Hidden), QStringList());
    }

    // A server that labels the installer gzip (as many do for .gz files) gets no Accept-Encoding and
    // the bytes it sends are the installer: the feed's length and digest hold.
    void aGzipLabelledInstallerIsStoredAsSent()
    {
        // Real gzip output of 1 MiB of one letter, so the served bytes are a genuine gzip stream a
        // decoding client would change.
        QProcess gzip;
        gzip.start(QStringLiteral("gzip"), {QStringLiteral("-c")});
        gzip.write(QByteArray(1024 * 1024, 'i'));
        gzip.closeWriteChannel();
        QVERIFY(gzip.waitForFinished(30000));
        const QByteArray bytes = gzip.readAllStandardOutput();
        QVERIFY(bytes.size() > 100);
        LocalWebServer server(LocalWebServer::Https);
        LocalWebServer::Response response = LocalWebServer::page(bytes, 200, "application/gzip");
        // The Content-Encoding header is what would invite a client to decode the body on the fly.
        response.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
        server.route("/restolo.tar.gz", response);
        UrlCatcher desktop({QStringLiteral("file")});
        MessageLog log;
        bool quit = false;
        // The window's quit is replaced by a flag; it is put back before any check can return
        // early, so the hook holding a reference to this local never outlives the test.
        UpdateWindow::setQuitProgram([&quit] { quit = true; });
        UpdateWindow* window = offer(server.url("/restolo.tar.gz"), int(bytes.size()), md5Of(bytes));
        QTest::mouseClick(window->InstallButton, Qt::LeftButton);
        // Ends on either outcome: the window quitting after handing the installer over, or a
        // message reporting a failure.
        const bool opened = QTest::qWaitFor([&] { return quit || !log.texts.isEmpty(); }, 20000);
        UpdateWindow::setQuitProgram({});
        QVERIFY(opened);
        QCOMPARE(log.texts, QStringList());
        // Exactly one file URL was handed to the desktop: the stored installer, compared byte for
        // byte below.
        QCOMPARE(desktop.opened.size(), 1);
        QFile file(desktop.opened.first().toLocalFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == bytes);
        // The request asked for no encoding, so the server had no reason to decode or recode the
        // body.
        QCOMPARE(server.received.first().acceptEncoding, QByteArray());
    }

private:
    std::unique_ptr<UpdateFixture> m_fixture;
};

QTEST_MAIN(InstallerTransferTest)
#include "tst_installertransfer.moc"

// The update engine's pure rules: version comparison, the feed host, the installer length, which
// addresses are fetched at all, and the update texts' English defaults.
#include "platform/HTTPSocket.h"
#include "update/UpdateWindow.h"
#include "core/UpdaterEngine.h"

#include <QtTest>

class UpdateVersionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void versionIsNewer_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("newer");
        QTest::newRow("numbers, not text") << "1.2" << "1.10" << true;
        QTest::newRow("10 > 9") << "1.10" << "1.9" << false;
        QTest::newRow("equal") << "1.2" << "1.2" << false;
        QTest::newRow("more runs after extension") << "1.0" << "1.0.0" << true;
        QTest::newRow("1 against 1.0") << "1" << "1.0" << true;
        QTest::newRow("fewer runs") << "1.0.0" << "1.0" << false;
        QTest::newRow("beta is newer than release") << "2.0" << "2.0b1" << true;
        QTest::newRow("release is older than beta") << "2.0b1" << "2.0" << false;
        QTest::newRow("beta 2 after beta 1") << "2.0b1" << "2.0b2" << true;
        QTest::newRow("leading zeros vanish") << "1.02" << "1.2" << false;
        QTest::newRow("other separators") << "build 1-2" << "1.2" << false;
        QTest::newRow("both empty") << "" << "" << false;
        QTest::newRow("empty against 0") << "" << "0" << true;
        QTest::newRow("empty against 1.0") << "" << "1.0" << true;
        QTest::newRow("1.0 against empty") << "1.0" << "" << false;
        QTest::newRow("no runs against one") << "abc" << "1" << true;
        QTest::newRow("one run against none") << "1" << "abc" << false;
        QTest::newRow("2^32 + 1 wraps to 1") << "4294967297" << "1" << false;
        QTest::newRow("2^31 wraps negative") << "1" << "2147483648" << false;
        QTest::newRow("non-ASCII digits only separate") << QString::fromUtf8("1\u0663") << "1.0" << true;
    }
    void versionIsNewer()
    {
        QFETCH(QString, current);
        QFETCH(QString, candidate);
        QFETCH(bool, newer);
        QCOMPARE(UpdaterEngine::VersionIsNewer(current, candidate), newer);
    }

    void feedHost_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("lookup");
        QTest::newRow("host and path") << "https://updates.example.com/ZOKARestoloUpdates.xml"
                                       << "updates.example.com" << "updates.example.com";
        QTest::newRow("no path") << "https://updates.example.com" << "updates.example.com" << "updates.example.com";
        QTest::newRow("no //") << "updates.example.com/feed" << "" << "";
        QTest::newRow("port stays in the domain, not in the lookup")
            << "http://127.0.0.1:8080/ZOKARestoloUpdates.xml" << "127.0.0.1:8080" << "127.0.0.1";
        QTest::newRow("user name") << "https://me@updates.example.com:8443/x" << "me@updates.example.com:8443"
                                   << "updates.example.com";
        QTest::newRow("IPv6") << "https://[::1]:8443/x" << "[::1]:8443" << "::1";
    }
    void feedHost()
    {
        QFETCH(QString, url);
        QFETCH(QString, domain);
        QFETCH(QString, lookup);
        QCOMPARE(UpdaterEngine::findDomainName(url), domain);
        QCOMPARE(UpdaterEngine::hostForLookup(domain), lookup);
    }

    void installerLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::newRow("number") << "123456" << 123456;
        QTest::newRow("missing") << "" << 0;
        QTest::newRow("not numeric") << "big" << 0;
        QTest::newRow("number first") << "12abc" << 12;
        QTest::newRow("fraction") << "12.9" << 12;
        QTest::newRow("beyond 32 bits") << "99999999999" << 2147483647;
    }
    void installerLength()
    {
        QFETCH(QString, text);
        QFETCH(int, length);
        QCOMPARE(UpdaterEngine::leadingNumber(text), length);
    }

    void fetchedAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://updates.example.com/feed.xml" << true;
        QTest::newRow("http elsewhere") << "http://updates.example.com/feed.xml" << false;
        QTest::newRow("http on loopback") << "http://127.0.0.1:8080/feed.xml" << true;
        QTest::newRow("http on localhost") << "http://localhost/feed.xml" << true;
        QTest::newRow("http on IPv6 loopback") << "http://[::1]/feed.xml" << true;
        QTest::newRow("ftp") << "ftp://127.0.0.1/feed.xml" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("no host") << "https:///feed.xml" << false;
    }
    void fetchedAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(HTTPSocket::isAllowedAddress(QUrl(url)), allowed);
    }

    void textsKeepTheirEnglishDefaults()
    {
        QCOMPARE(UpdaterEngine::kLanguage(), QStringLiteral("?"));
        QCOMPARE(UpdaterEngine::kFailedToFindUpdate(),
                 QStringLiteral("An error occurred in retrieving update information. Please try again later."));
        const QString available = UpdateWindow::kXIsAvailable();
        QCOMPARE(available.size(), 70);
        QCOMPARE(available.toUtf8().size(), 72);
        QVERIFY(available.contains(QStringLiteral("available\u2014you")));
        QVERIFY(UpdateWindow::kFailedToWriteUpdater().endsWith(QStringLiteral("installed. ")));
        QCOMPARE(UpdateWindow::kCancel(), QStringLiteral("Cancel"));
        QCOMPARE(UpdateWindow::kNetworkError(), QStringLiteral("Download failed with a network error: %"));
    }

    void translationsReplaceTheTexts()
    {
        // A translation keyed by table and constant replaces the default; the rest keep theirs.
        class Translator : public QTranslator {
        public:
            QString translate(const char* context, const char* source, const char*, int) const override
            {
                if (QByteArray(context) == "UpdateWindow" && QByteArray(source) == "kCancel")
                    return QStringLiteral("Abbrechen");
                if (QByteArray(context) == "UpdaterEngine" && QByteArray(source) == "kLanguage")
                    return QStringLiteral("de");
                return QString();
            }
            bool isEmpty() const override { return false; }
        } translator;
        QCoreApplication::installTranslator(&translator);
        QCOMPARE(UpdateWindow::kCancel(), QStringLiteral("Abbrechen"));
        QCOMPARE(UpdaterEngine::kLanguage(), QStringLiteral("de"));
        QCOMPARE(UpdateWindow::kInstallUpdate(), QStringLiteral("Install Update"));
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(UpdateWindow::kCancel(), QStringLiteral("Cancel"));
    }
};

QTEST_MAIN(UpdateVersionTest)
#include "tst_updateversion.moc"

// The update engine's pure rules: version comparison, the feed host, the installer length, which
// addresses are fetched at all, how the maker's addresses are read, the program's name in the offer,
// and the update engine's texts. Links core/ alone and runs without a widget application.
#include "core/AppState.h"
#include "core/UpdaterEngine.h"
#include "platform/HTTPSocket.h"
#include "platform/MakerAddress.h"
#include "support/OneTranslation.h"
#include "support/ScopedEnv.h"

#include <QGuiApplication>
#include <QtTest>

// Each rule is tested as a QtTest slot pair. The _data slot adds named rows of columns, and the
// slot of the same name fetches one row at a time and compares a single static call against it.
class UpdateVersionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A row pairs the running version with a candidate, and newer is true only when the candidate
    // must be offered. Digit runs compare as numbers, so 1.2 against 1.10 is 2 against 10, which
    // is newer.
    void versionIsNewer_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("newer");
        QTest::newRow("numbers, not text") << "1.2" << "1.10" << true;
        QTest::newRow("10 > 9") << "1.10" << "1.9" << false;
        QTest::newRow("equal") << "1.2" << "1.2" << false;
        // For 1.0 against 1.0.0 the shared runs tie, and the candidate's extra run makes it newer
        // even though that run is zero. The row for 1 against 1.0 shows the same rule.
        QTest::newRow("more runs after extension") << "1.0" << "1.0.0" << true;
        QTest::newRow("1 against 1.0") << "1" << "1.0" << true;
        QTest::newRow("fewer runs") << "1.0.0" << "1.0" << false;
        // The rows read b as a separator only, so 2.0b1 gives the runs 2, 0 and 1. It beats 2.0 by
        // its extra run, and b2 beats b1 by value.
        QTest::newRow("beta is newer than release") << "2.0" << "2.0b1" << true;
        QTest::newRow("release is older than beta") << "2.0b1" << "2.0" << false;
        QTest::newRow("beta 2 after beta 1") << "2.0b1" << "2.0b2" << true;
        // Runs compare by value, so 02 and 2 tie and the versions are equal. Likewise "build 1-2"
        // yields the runs 1 and 2, which equal 1.2.
        QTest::newRow("leading zeros vanish") << "1.02" << "1.2" << false;
        QTest::newRow("other separators") << "build 1-2" << "1.2" << false;
        // A version with no runs loses to any candidate that has one, even 0. Two versions without
        // runs are never newer than each other.
        QTest::newRow("both empty") << "" << "" << false;
        QTest::newRow("empty against 0") << "" << "0" << true;
        QTest::newRow("empty against 1.0") << "" << "1.0" << true;
        QTest::newRow("1.0 against empty") << "1.0" << "" << false;
        QTest::newRow("no runs against one") << "abc" << "1" << true;
        QTest::newRow("one run against none") << "1" << "abc" << false;
        QTest::newRow("2^32 + 1 wraps to 1") << "4294967297" << "1" << false;
        QTest::newRow("2^31 wraps negative") << "1" << "2147483648" << false;
        // U+0663 is not an ASCII digit, so it only ends a run. 1 followed by it reads as the
        // single run 1, which loses to 1.0.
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
        // Without // there is no domain, and an empty domain gives an empty lookup.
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
        // The lookup is computed from findDomainName's result, not from the URL, so each row
        // checks the two calls chained.
        QCOMPARE(UpdaterEngine::hostForLookup(domain), lookup);
    }

    // leadingNumber reads the digits at the start and stops at the first other character. So 12abc
    // and 12.9 both give 12, and text with no leading digit gives 0.
    void installerLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::newRow("number") << "123456" << 123456;
        QTest::newRow("missing") << "" << 0;
        QTest::newRow("not numeric") << "big" << 0;
        QTest::newRow("number first") << "12abc" << 12;
        QTest::newRow("fraction") << "12.9" << 12;
        // Eleven nines exceed int, and the expected result holds at 2147483647.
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
        QTest::newRow("http on 127.1.2.3") << "http://127.1.2.3/feed.xml" << true;
        QTest::newRow("http on loopback written as IPv6") << "http://[::ffff:127.0.0.1]/feed.xml" << true;
        QTest::newRow("http to a LAN address written as IPv6") << "http://[::ffff:10.0.0.1]/feed.xml" << false;
        QTest::newRow("http to a private IPv4 address") << "http://10.0.0.1/feed.xml" << false;
        QTest::newRow("http to a LAN address") << "http://192.168.1.1:8080/feed.xml" << false;
        QTest::newRow("http to an IPv6 address") << "http://[fe80::1]/feed.xml" << false;
        QTest::newRow("http to 0.0.0.0") << "http://0.0.0.0/feed.xml" << false;
        // Other schemes are refused even on loopback, and https with an empty host is refused too.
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

    // One rule for every maker's host: a host (with port) means https, a base address keeps its
    // scheme; what is fetched or sent is https unless it goes to this computer.
    void makerAddresses_data()
    {
        // address is base(value) and secure is secureBase(value), both compared as strings. An
        // unusable scheme or a missing host gives an empty URL for both.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("secure");
        QTest::newRow("a host means https") << "www.example.org" << "https://www.example.org" << "https://www.example.org";
        QTest::newRow("host and port") << "127.0.0.1:8123" << "https://127.0.0.1:8123" << "https://127.0.0.1:8123";
        QTest::newRow("an https base") << "https://www.example.org" << "https://www.example.org"
                                       << "https://www.example.org";
        QTest::newRow("an http base elsewhere") << "http://www.example.org" << "http://www.example.org"
                                                << "https://www.example.org";
        QTest::newRow("http to a private address") << "http://10.0.0.1:8080" << "http://10.0.0.1:8080"
                                                   << "https://10.0.0.1:8080";
        QTest::newRow("http to this computer") << "http://127.0.0.1:8080" << "http://127.0.0.1:8080"
                                               << "http://127.0.0.1:8080";
        // Only the scheme, host and port survive, and surrounding blanks are trimmed before the
        // value is read.
        QTest::newRow("a path is dropped") << "https://www.example.org/a/b?c" << "https://www.example.org"
                                           << "https://www.example.org";
        QTest::newRow("blanks around") << "  www.example.org  " << "https://www.example.org" << "https://www.example.org";
        QTest::newRow("another scheme") << "ftp://www.example.org" << "" << "";
        QTest::newRow("no host") << "https://" << "" << "";
    }
    void makerAddresses()
    {
        QFETCH(QString, value);
        QFETCH(QString, address);
        QFETCH(QString, secure);
        QCOMPARE(MakerAddress::base(value).toString(), address);
        QCOMPARE(MakerAddress::secureBase(value).toString(), secure);
    }

    // Both AppState addresses go through the maker's address rule above. With no value given, the
    // built-in http addresses are expected unchanged.
    void websiteAndHelpDeskFollowTheRule_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("website");
        QTest::addColumn<QString>("helpdesk");
        QTest::newRow("built in") << "" << "http://www.zoka-software.com" << "http://helpdesk.zoka-software.com";
        QTest::newRow("a base with its scheme") << "https://www.example.org" << "https://www.example.org"
                                                << "https://www.example.org";
        QTest::newRow("a host with port") << "www.example.org:8080" << "https://www.example.org:8080"
                                          << "https://www.example.org:8080";
    }
    void websiteAndHelpDeskFollowTheRule()
    {
        QFETCH(QString, value);
        QFETCH(QString, website);
        QFETCH(QString, helpdesk);
        // The built-in row passes a null QString for each variable, not the empty text itself.
        ScopedEnv site("RESTOLO_WEBSITE_HOST", value.isEmpty() ? QString() : value);
        ScopedEnv desk("RESTOLO_HELPDESK_HOST", value.isEmpty() ? QString() : value);
        QCOMPARE(AppState::websiteAddress(), website);
        QCOMPARE(AppState::helpdeskAddress(), helpdesk);
    }

    // The endings .exe, .app and .debug are removed, each at most once. So a.exe.app loses both
    // endings to give a, while a.exe.exe keeps one .exe.
    void theOfferNamesTheProgram_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("appname");
        QTest::newRow("display name") << "ZOKA Restolo" << "ZOKA Restolo";
        QTest::newRow(".app") << "Report.app" << "Report";
        QTest::newRow(".exe first, then .app") << "a.exe.app" << "a";
        QTest::newRow(".debug") << "Restolo.debug" << "Restolo";
        QTest::newRow("each ending once") << "a.exe.exe" << "a.exe";
    }
    void theOfferNamesTheProgram()
    {
        QFETCH(QString, program);
        QFETCH(QString, appname);
        QCOMPARE(UpdaterEngine::applicationName(program), appname);
        // The launch check gives no name: the program's display name stands, not its executable's.
        const QString before = QGuiApplication::applicationDisplayName();
        // Init reads the display name during the call, so the name is set just before it and put
        // back right after.
        QGuiApplication::setApplicationDisplayName(program);
        UpdaterEngine::Init(QStringLiteral("https://127.0.0.1:9/feed.xml"), QString(), false);
        QGuiApplication::setApplicationDisplayName(before);
        // appname is a static member that Init fills. It therefore still holds the stripped name
        // after the display name has been restored.
        QCOMPARE(UpdaterEngine::appname, appname);
    }

    // With no translation loaded, each text accessor returns its English default, and kLanguage's
    // default is a question mark.
    void textsKeepTheirEnglishDefaults()
    {
        QCOMPARE(UpdaterEngine::kLanguage(), QStringLiteral("?"));
        QCOMPARE(UpdaterEngine::kFailedToFindUpdate(),
                 QStringLiteral("An error occurred in retrieving update information. Please try again later."));
    }

    void translationsReplaceTheTexts()
    {
        // A translation keyed by table and constant replaces the default; the rest keep theirs.
        {
            // The replacement lasts only while OneTranslation is in scope. Inside the block
            // kLanguage reads de, and the other text keeps its default.
            OneTranslation german("UpdaterEngine", "kLanguage", QStringLiteral("de"));
            QCOMPARE(UpdaterEngine::kLanguage(), QStringLiteral("de"));
            QCOMPARE(UpdaterEngine::kFailedToFindUpdate(),
                     QStringLiteral("An error occurred in retrieving update information. Please try again later."));
        }
        // Past the closing brace the translation is gone, so the default question mark returns.
        QCOMPARE(UpdaterEngine::kLanguage(), QStringLiteral("?"));
    }
};

// QTEST_MAIN builds the application object and runs each private slot in order, each data-driven
// slot once per row.
QTEST_MAIN(UpdateVersionTest)
#include "tst_updateversion.moc"

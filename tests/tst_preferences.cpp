/*
 * Tests Preferences against the JSON settings file at TestFolders::preferencesFile().
 * Preferences::init fills the static cache Preferences::prefData with the defaults, and a stored
 * value replaces a default only when its JSON type fits. The setPref* setters write the cache and
 * the file at once. UpdaterEngine keeps its own keys as text in the same file; settings writes
 * must keep them, and they never enter prefData. A file that is broken, is not a regular file, is
 * too large or cannot be read gives the defaults and one message on stderr, and the next write
 * moves it aside under a preferences.json.broken-* name.
 */
#include "core/AppLang.h"
#include "core/Preferences.h"
#include "platform/PreferenceDomain.h"
#include "support/StderrCapture.h"
#include "support/TestFolders.h"
#include "core/UpdaterEngine.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <QJsonArray>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Parses the whole file as JSON and returns its top-level object; bytes that are not a JSON object
// give an empty QJsonObject.
QJsonObject storedSettings(const TestFolders& folders)
{
    return QJsonDocument::fromJson(readFileBytes(folders.preferencesFile())).object();
}

// QJsonDocument::toJson writes indented JSON by default, so the file looks like one a person
// edited.
void writeSettings(const TestFolders& folders, const QJsonObject& object)
{
    writeTextFile(folders.preferencesFile(), QJsonDocument(object).toJson());
}
} // namespace

class PreferencesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyDomainGivesTheDefaults()
    {
        TestFolders folders;
        // Taken before init, so the default last check time must fall between one second before
        // this moment and the end of the test.
        const QDateTime before = QDateTime::currentDateTime();
        Preferences::init();
        const auto& data = Preferences::prefData;
        // 18 keys have fixed defaults in the table below, and SULastCheckTime, a time, is checked
        // apart from them.
        QCOMPARE(data.size(), 19);
        const QHash<QString, QVariant> expected{
            {"statusitem_show", true}, {"statusitem_time", true}, {"growl", false},
            {"sound", QStringLiteral("Basso")}, {"mainWindow", true}, {"preset_mainwindow", false},
            {"preset_notification", false}, {"preset_notification_sound", false},
            {"globalhotkey_command", true}, {"globalhotkey_option", false}, {"globalhotkey_control", true},
            {"globalhotkey_key", QStringLiteral("Cursor Up")}, {"pref_window_left", -100},
            {"pref_window_top", -100}, {"service_window_left", -100}, {"service_window_top", -100},
            {"first_run", true}, {"SUScheduledCheckInterval", 86400.0}};
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
            QVERIFY2(data.contains(it.key()), qPrintable(it.key()));
            // QVariant's == compares numbers of different types by value, so an int 604800 would
            // equal 604800.0; the typeId check pins the exact type first.
            QCOMPARE(data.value(it.key()).typeId(), it.value().typeId());
            QCOMPARE(data.value(it.key()), it.value());
        }
        const QDateTime lastCheck = data.value("SULastCheckTime").toDateTime();
        QVERIFY(lastCheck >= before.addSecs(-1) && lastCheck <= QDateTime::currentDateTime());
        // Reading writes nothing.
        QVERIFY(!QFile::exists(folders.preferencesFile()));
    }

    void valuesOfAnotherTypeReadAsDefault_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QVariant>("expected");
        // Each row stores one key with a JSON value. A value of the wrong JSON type reads as that
        // key's default, and it is never converted, so the text "86400" is not parsed into a
        // number.
        QTest::newRow("text under a Boolean") << "statusitem_show" << QJsonValue("no") << QVariant(true);
        QTest::newRow("number under a Boolean") << "growl" << QJsonValue(1) << QVariant(false);
        QTest::newRow("number under a text") << "sound" << QJsonValue(3) << QVariant(QStringLiteral("Basso"));
        QTest::newRow("Boolean under an integer") << "pref_window_left" << QJsonValue(true) << QVariant(-100);
        QTest::newRow("text under a double") << "SUScheduledCheckInterval" << QJsonValue("86400") << QVariant(86400.0);
        // A whole JSON number is accepted where a double is expected and read as 604800.0.
        QTest::newRow("whole number under a double") << "SUScheduledCheckInterval" << QJsonValue(604800)
                                                     << QVariant(604800.0);
        // A real under an integer key is still taken: 42.7 reads as the integer 42, with the
        // fraction dropped.
        QTest::newRow("real under an integer") << "pref_window_top" << QJsonValue(42.7) << QVariant(42);
        // Empty text has the right type, so it is kept and not replaced by the default, even for
        // the hot key whose default comes from the translation.
        QTest::newRow("empty text stays empty") << "sound" << QJsonValue("") << QVariant(QString(""));
        QTest::newRow("empty hot key stays empty") << "globalhotkey_key" << QJsonValue("") << QVariant(QString(""));
        QTest::newRow("stored Boolean") << "mainWindow" << QJsonValue(false) << QVariant(false);
    }
    void valuesOfAnotherTypeReadAsDefault()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, stored);
        QFETCH(QVariant, expected);
        TestFolders folders;
        writeSettings(folders, QJsonObject{{key, stored}});
        Preferences::init();
        QCOMPARE(Preferences::prefData.value(key).typeId(), expected.typeId());
        QCOMPARE(Preferences::prefData.value(key), expected);
    }

    void datesReadToTheWholeSecondInLocalTime()
    {
        TestFolders folders;
        // 890 ms past the second, in UTC. fromDate gives the form the settings file keeps for a
        // date.
        const QDateTime stored = QDateTime::fromString("2026-03-04T05:06:07.890Z", Qt::ISODateWithMs);
        writeSettings(folders, QJsonObject{{"SULastCheckTime", PreferenceDomain::fromDate(stored)}});
        Preferences::init();
        const QDateTime read = Preferences::prefData.value("SULastCheckTime").toDateTime();
        QCOMPARE(read.timeSpec(), Qt::LocalTime);
        // The milliseconds are dropped, not rounded: 05:06:07.890 reads back as 05:06:07. The
        // result is still the same instant, though it comes back in local time.
        QCOMPARE(read.toUTC(), QDateTime::fromString("2026-03-04T05:06:07Z", Qt::ISODate));
    }

    void settersStoreCacheAndFileAtOnce()
    {
        TestFolders folders;
        Preferences::init();
        // No save call follows. Each setter must have reached the file by the time storedSettings
        // reads it below.
        Preferences::setPrefBooleanValue("first_run", false);
        Preferences::setPrefStringValue("sound", "Glass");
        Preferences::setPrefIntegerValue("pref_window_left", 321);
        Preferences::setPrefDoubleValue("SUScheduledCheckInterval", 604800.0);
        QCOMPARE(Preferences::prefData.value("first_run"), QVariant(false));
        QCOMPARE(Preferences::GetSound(), QStringLiteral("Glass"));

        const QJsonObject file = storedSettings(folders);
        QCOMPARE(file.value("first_run"), QJsonValue(false));
        QCOMPARE(file.value("sound"), QJsonValue("Glass"));
        QCOMPARE(file.value("pref_window_left"), QJsonValue(321));
        QCOMPARE(file.value("SUScheduledCheckInterval"), QJsonValue(604800.0));

        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(folders.preferencesFile()).constData(), &info), 0);
        // Only the owner may read or write the file (0600); group and others get nothing.
        QCOMPARE(int(info.st_mode & 0777), 0600);

        // A second init reads the file again, so the stored values now win over the defaults.
        Preferences::init();
        QCOMPARE(Preferences::prefData.value("first_run"), QVariant(false));
        QCOMPARE(Preferences::prefData.value("pref_window_left"), QVariant(321));
    }

    void theUpdateEnginesKeysSurviveSettingsWrites()
    {
        TestFolders folders;
        Preferences::init();
        // Engine writes and settings writes are interleaved, so each writer must keep the keys the
        // other has just written.
        UpdaterEngine::setAutomaticallyCheckForUpdates(false);
        Preferences::setPrefBooleanValue("growl", true);
        UpdaterEngine::setLastUpdateVersion("2.0");
        Preferences::setPrefStringValue("sound", "Tink");
        const QJsonObject file = storedSettings(folders);
        // The engine stores its flags as the text "false" or "true", not as JSON Booleans.
        QCOMPARE(file.value("automaticallyChecksForUpdates"), QJsonValue("false"));
        QCOMPARE(file.value("LastUpdateVersion"), QJsonValue("2.0"));
        QCOMPARE(file.value("growl"), QJsonValue(true));
        QCOMPARE(file.value("sound"), QJsonValue("Tink"));
        // Engine keys are kept in the file but never loaded into the settings cache.
        QVERIFY(!Preferences::prefData.contains("automaticallyChecksForUpdates"));
    }

    void aBrokenFileReadsAsDefaultsAndIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        // A truncated object, and valid JSON whose top level is an array rather than an object.
        QTest::newRow("not JSON") << QByteArray("{\"growl\": tru");
        QTest::newRow("not an object") << QByteArray("[true, false]");
    }
    void aBrokenFileReadsAsDefaultsAndIsKeptAside()
    {
        QFETCH(QByteArray, content);
        TestFolders folders;
        writeTextFile(folders.preferencesFile(), content);
        Preferences::init();
        QCOMPARE(Preferences::prefData.value("growl"), QVariant(false));
        // Reading a broken file leaves its bytes where they are.
        QCOMPARE(readFileBytes(folders.preferencesFile()), content);

        Preferences::setPrefBooleanValue("growl", true);
        // The first write after a broken read keeps only the changed key, not the defaults, and
        // moves the old bytes unchanged into one broken-* file beside it.
        QCOMPARE(storedSettings(folders), (QJsonObject{{"growl", true}}));
        const QStringList aside = QDir(folders.configFolder()).entryList({"preferences.json.broken-*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readFileBytes(folders.configFolder() + "/" + aside.first()), content);
    }

    void updateEnginePreferenceTexts_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("secondLaunch");
        // An undefined value means no file is written at all.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << true << false;
        // The engine's "false" and "true" match in any case: "FALSE" turns checks off, and only
        // "TRUE" here sets the launch flag. A JSON Boolean is not text, so it leaves checks on.
        QTest::newRow("capital FALSE") << QJsonValue("FALSE") << false << false;
        QTest::newRow("capital TRUE") << QJsonValue("TRUE") << true << true;
        QTest::newRow("other text") << QJsonValue("yes") << true << false;
        QTest::newRow("not a text") << QJsonValue(false) << true << false;
    }
    // The same stored value under both keys: "false" turns checks off, "true" sets the launch flag.
    void updateEnginePreferenceTexts()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(bool, automatic);
        QFETCH(bool, secondLaunch);
        TestFolders folders;
        if (!stored.isUndefined())
            writeSettings(folders, QJsonObject{{"automaticallyChecksForUpdates", stored}, {"SecondLaunchFlag", stored}});
        QCOMPARE(UpdaterEngine::automaticallyCheckForUpdates(), automatic);
        QCOMPARE(UpdaterEngine::SecondLaunchFlag(), secondLaunch);
        // The raw text comes back as stored; an absent key or one that is not text gives an empty
        // QString.
        QCOMPARE(UpdaterEngine::LoadPrefValue("automaticallyChecksForUpdates"),
                 stored.isString() ? stored.toString() : QString());
    }

    void hotKeyDefaultFollowsTheTranslationUntilChosen()
    {
        TestFolders folders;
        Preferences::init();
        // With nothing stored, the default is the translated name of the up-arrow key; once a key
        // is stored, the stored text wins over the translation.
        QCOMPARE(Preferences::prefData.value("globalhotkey_key").toString(), AppLang::pref_pop_key_up());
        Preferences::setPrefStringValue("globalhotkey_key", "F5");
        Preferences::init();
        QCOMPARE(Preferences::prefData.value("globalhotkey_key").toString(), QStringLiteral("F5"));
    }

    // Anything but a readable regular file of sane size reads as the defaults at once, is named once
    // with its own problem, and is kept aside by the next write.
    void anOddFileInPlaceOfTheSettingsReadsAsDefaults_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem");
        QTest::newRow("FIFO") << "fifo" << "is not a regular file";
        QTest::newRow("link to /dev/zero") << "zero" << "is not a regular file";
        QTest::newRow("folder") << "folder" << "is not a regular file";
        // Valid JSON followed by kMaxFileSize spaces. The content would parse, so only its size
        // makes it odd.
        QTest::newRow("larger than any settings file") << "large" << "is too large for a settings file";
        QTest::newRow("not JSON") << "junk" << "is not a valid settings file";
        // Valid content that cannot be read. This row is skipped for root, whom the mode does not
        // stop.
        QTest::newRow("valid but unreadable (mode 000)") << "mode000" << "cannot be read (Permission denied)";
        // Unreadable for root too.
        QTest::newRow("link to itself") << "loop" << "cannot be read (Too many levels of symbolic links)";
    }
    void anOddFileInPlaceOfTheSettingsReadsAsDefaults()
    {
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        // Root ignores mode 000, so the expected "Permission denied" could not happen.
        if (kind == "mode000" && ::geteuid() == 0)
            QSKIP("file permissions do not bind root");
        TestFolders folders;
        const QString path = folders.preferencesFile();
        // The folder must exist before a FIFO, link or folder can be made at the settings path.
        QVERIFY(QDir().mkpath(folders.configFolder()));
        const QByteArray valid = R"({"growl": true})";
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "zero")
            QVERIFY(QFile::link("/dev/zero", path));
        else if (kind == "loop")
            QVERIFY(QFile::link(path, path));
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        else if (kind == "large")
            writeTextFile(path, valid + QByteArray(PreferenceDomain::kMaxFileSize, ' '));
        else if (kind == "junk")
            writeTextFile(path, "{\"growl\": tru");
        else
            writeTextFile(path, valid);
        // Mode 000 is set after the valid content is written, so only the permission stands in the
        // way.
        if (kind == "mode000")
            QVERIFY(QFile::setPermissions(path, {}));

        // Three readers run while stderr is captured: Preferences::init,
        // UpdaterEngine::LastUpdateVersion and a new PreferenceDomain. Together they may name the
        // path only once.
        StderrCapture said;
        Preferences::init();
        QCOMPARE(UpdaterEngine::LastUpdateVersion(), QString());
        PreferenceDomain third;
        QCOMPARE(Preferences::prefData.value("growl"), QVariant(false));
        const QByteArray text = said.text();
        QCOMPARE(text.count(path.toUtf8()), 1);
        // The message reads as the path, a space, then the row's problem.
        QVERIFY2(text.contains((path + " " + problem).toUtf8()), text.constData());

        Preferences::setPrefBooleanValue("statusitem_show", false);
        QCOMPARE(storedSettings(folders), (QJsonObject{{"statusitem_show", false}}));
        // The aside entry may be a FIFO, a link or a folder, so AllEntries | System is needed
        // where QDir::Files would miss it.
        QCOMPARE(QDir(folders.configFolder()).entryList({"preferences.json.broken-*"},
                                                        QDir::AllEntries | QDir::System).size(), 1);
    }

    // What the system said goes into the message, not Qt's "Unknown error". A limit on file size
    // stands in for the full disk: both fail the same write.
    void aFailedWriteSaysWhy()
    {
        TestFolders folders;
        Preferences::init();
        Preferences::setPrefStringValue("sound", "Tink");
        // The file as it was after a write that succeeded, to show that the failed write leaves it
        // untouched.
        const QByteArray before = readFileBytes(folders.preferencesFile());

        struct rlimit old = {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        struct rlimit small = old;
        small.rlim_cur = 4096; // room for the captured message, none for the value
        // Past RLIMIT_FSIZE the system sends SIGXFSZ, which ends the process by default. Ignored,
        // the write fails with EFBIG instead.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        QByteArray text;
        {
            StderrCapture said;
            // 10000 characters take the file past the 4096-byte limit.
            Preferences::setPrefStringValue("sound", QString(10000, QLatin1Char('x')));
            text = said.text();
        }
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY2(text.contains(std::strerror(EFBIG)), text.constData());
        QVERIFY2(!text.contains("Unknown error"), text.constData());
        // The failed write must not truncate the file or leave it half written.
        QCOMPARE(readFileBytes(folders.preferencesFile()), before);
    }

    // Indenting every level would make a deeply nested value many times its size at each write.
    void aDeeplyNestedValueKeepsItsSize()
    {
        TestFolders folders;
        const int depth = 400;
        // 400 opening brackets, then 400 closing ones: 800 bytes of nested arrays.
        const QByteArray deep = QByteArray(depth, '[') + QByteArray(depth, ']');
        writeTextFile(folders.preferencesFile(), "{\"deep\": " + deep + ", \"growl\": false}");
        Preferences::init();
        Preferences::setPrefBooleanValue("growl", true);
        const QByteArray written = readFileBytes(folders.preferencesFile());
        // The written file must stay under 2 * 800 = 1600 bytes.
        QVERIFY2(written.size() < 2 * deep.size(), QByteArray::number(written.size()).constData());
        // The nested value read back equals the same brackets parsed on their own, so its
        // structure survives the rewrite.
        QCOMPARE(QJsonDocument::fromJson(written).object().value("deep"),
                 QJsonDocument::fromJson("[" + deep + "]").array().first());
        QCOMPARE(storedSettings(folders).value("growl"), QJsonValue(true));
    }
};

QTEST_GUILESS_MAIN(PreferencesTest)
#include "tst_preferences.moc"

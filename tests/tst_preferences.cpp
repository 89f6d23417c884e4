#include "core/AppLang.h"
#include "core/Preferences.h"
#include "platform/PreferenceDomain.h"
#include "support/TestFolders.h"
#include "update/UpdaterEngine.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <sys/stat.h>

namespace {
QJsonObject storedSettings(const TestFolders& folders)
{
    return QJsonDocument::fromJson(readFileBytes(folders.preferencesFile())).object();
}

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
        const QDateTime before = QDateTime::currentDateTime();
        Preferences::init();
        const auto& data = Preferences::prefData;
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
        QTest::newRow("text under a Boolean") << "statusitem_show" << QJsonValue("no") << QVariant(true);
        QTest::newRow("number under a Boolean") << "growl" << QJsonValue(1) << QVariant(false);
        QTest::newRow("number under a text") << "sound" << QJsonValue(3) << QVariant(QStringLiteral("Basso"));
        QTest::newRow("Boolean under an integer") << "pref_window_left" << QJsonValue(true) << QVariant(-100);
        QTest::newRow("text under a double") << "SUScheduledCheckInterval" << QJsonValue("86400") << QVariant(86400.0);
        QTest::newRow("whole number under a double") << "SUScheduledCheckInterval" << QJsonValue(604800)
                                                     << QVariant(604800.0);
        QTest::newRow("real under an integer") << "pref_window_top" << QJsonValue(42.7) << QVariant(42);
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
        const QDateTime stored = QDateTime::fromString("2026-03-04T05:06:07.890Z", Qt::ISODateWithMs);
        writeSettings(folders, QJsonObject{{"SULastCheckTime", PreferenceDomain::fromDate(stored)}});
        Preferences::init();
        const QDateTime read = Preferences::prefData.value("SULastCheckTime").toDateTime();
        QCOMPARE(read.timeSpec(), Qt::LocalTime);
        QCOMPARE(read.toUTC(), QDateTime::fromString("2026-03-04T05:06:07Z", Qt::ISODate));
    }

    void settersStoreCacheAndFileAtOnce()
    {
        TestFolders folders;
        Preferences::init();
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
        QCOMPARE(int(info.st_mode & 0777), 0600);

        Preferences::init();
        QCOMPARE(Preferences::prefData.value("first_run"), QVariant(false));
        QCOMPARE(Preferences::prefData.value("pref_window_left"), QVariant(321));
    }

    void theUpdateEnginesKeysSurviveSettingsWrites()
    {
        TestFolders folders;
        Preferences::init();
        UpdaterEngine::setAutomaticallyCheckForUpdates(false);
        Preferences::setPrefBooleanValue("growl", true);
        UpdaterEngine::setLastUpdateVersion("2.0");
        Preferences::setPrefStringValue("sound", "Tink");
        const QJsonObject file = storedSettings(folders);
        QCOMPARE(file.value("automaticallyChecksForUpdates"), QJsonValue("false"));
        QCOMPARE(file.value("LastUpdateVersion"), QJsonValue("2.0"));
        QCOMPARE(file.value("growl"), QJsonValue(true));
        QCOMPARE(file.value("sound"), QJsonValue("Tink"));
        QVERIFY(!Preferences::prefData.contains("automaticallyChecksForUpdates"));
    }

    void aBrokenFileReadsAsDefaultsAndIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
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
        QCOMPARE(readFileBytes(folders.preferencesFile()), content);

        Preferences::setPrefBooleanValue("growl", true);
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
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << true << false;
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
        QCOMPARE(UpdaterEngine::LoadPrefValue("automaticallyChecksForUpdates"),
                 stored.isString() ? stored.toString() : QString());
    }

    void hotKeyDefaultFollowsTheTranslationUntilChosen()
    {
        TestFolders folders;
        Preferences::init();
        QCOMPARE(Preferences::prefData.value("globalhotkey_key").toString(), AppLang::pref_pop_key_up());
        Preferences::setPrefStringValue("globalhotkey_key", "F5");
        Preferences::init();
        QCOMPARE(Preferences::prefData.value("globalhotkey_key").toString(), QStringLiteral("F5"));
    }
};

QTEST_GUILESS_MAIN(PreferencesTest)
#include "tst_preferences.moc"

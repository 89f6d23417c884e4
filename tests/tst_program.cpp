#include "platform/SqliteDb.h"
#include "support/DbusMock.h"
#include "support/IndicatorService.h"
#include "support/OwnWeston.h"
#include "support/OwnXvfb.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>
#include <csignal>

namespace {
QString programPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/zoka-restolo");
}

// Where the program shows its windows: offscreen, an X server or a Wayland compositor.
QMap<QString, QString> onX(const QString& display)
{
    return {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display}};
}

// Starts the real program in the test's folders, offscreen unless told otherwise, and waits until
// its launch has finished (the update engine's launch flag is the last thing it writes at start-up).
bool startProgram(QProcess& process, const TestFolders& folders, const QMap<QString, QString>& platform = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    for (auto it = platform.cbegin(); it != platform.cend(); ++it)
        env.insert(it.key(), it.value());
    env.insert("XDG_CONFIG_HOME", folders.configHome());
    env.insert("XDG_DATA_HOME", folders.dataHome());
    env.insert("XDG_RUNTIME_DIR", folders.runtimeDir());
    process.setProcessEnvironment(env);
    process.start(programPath(), {});
    if (!process.waitForStarted(5000))
        return false;
    return QTest::qWaitFor([&] {
        const QJsonObject settings = QJsonDocument::fromJson(readFileBytes(folders.preferencesFile())).object();
        return settings.value("SecondLaunchFlag") == QJsonValue("true") || process.state() != QProcess::Running;
    }, 10000) && process.state() == QProcess::Running;
}

void makeRecord(const TestFolders& folders)
{
    QVERIFY(writeRecordFile(folders, "INSERT INTO zoka_restolo (hours, running_minutes, isEnabled, template_sound) "
                                     "VALUES (5, 7, 'True', 'Hero')"));
}

// The program's visible main timer window on the X server, found as a window manager would.
bool timerWindowShown(const QString& display)
{
    QProcess search;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    search.setProcessEnvironment(env);
    search.start("xdotool", {"search", "--onlyvisible", "--name", "^ZOKA Restolo$"});
    return search.waitForFinished(5000) && search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
}

QString storedRunningTime(const TestFolders& folders)
{
    SqliteDb db;
    if (!db.open(folders.recordFile(), false))
        return QString();
    auto query = db.select("SELECT running_hours, running_minutes, running_seconds, isEnabled FROM zoka_restolo");
    if (!query || !query->next())
        return QString();
    return QStringList{query->text(0), query->text(1), query->text(2), query->text(3)}.join('|');
}

QString storedState(const TestFolders& folders)
{
    SqliteDb db;
    if (!db.open(folders.recordFile(), false))
        return QString();
    auto query = db.select("SELECT hours, running_minutes, isEnabled, template_sound FROM zoka_restolo");
    if (!query || !query->next())
        return QString();
    return QStringList{query->text(0), query->text(1), query->text(2), query->text(3)}.join('|');
}
} // namespace

class ProgramTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyWayOutSavesTheRecord_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("questionOpen");
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGINT") << int(SIGINT) << false;
        QTest::newRow("SIGHUP") << int(SIGHUP) << false;
        // Automatic checks turned off before the first-run question was ever answered: the question
        // is up, and it refuses to close.
        QTest::newRow("SIGTERM, first-run question open") << int(SIGTERM) << true;
        QTest::newRow("SIGINT, first-run question open") << int(SIGINT) << true;
        QTest::newRow("SIGHUP, first-run question open") << int(SIGHUP) << true;
    }
    void everyWayOutSavesTheRecord()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, questionOpen);
        TestFolders folders;
        makeRecord(folders);
        if (questionOpen)
            writeTextFile(folders.preferencesFile(), R"({"automaticallyChecksForUpdates": "false"})");
        QProcess program;
        QVERIFY(startProgram(program, folders));
        ::kill(pid_t(program.processId()), signalNumber);
        if (!program.waitForFinished(10000)) {
            program.kill();
            program.waitForFinished(5000);
            QFAIL("the program did not end");
        }
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(storedState(folders), QStringLiteral("5|7|False|Hero"));
        // The lock went with it: the next start is not taken for a second copy.
        QCOMPARE(QDir(folders.runtimeDir()).entryList({"zoka-restolo-*"}, QDir::AllEntries | QDir::Hidden),
                 QStringList());
        // An unanswered question stays unanswered.
        const QJsonObject settings = QJsonDocument::fromJson(readFileBytes(folders.preferencesFile())).object();
        QCOMPARE(settings.contains("first_run"), false);
    }

    void aSecondStartShowsTheRunningWindowAndWritesNothing_data()
    {
        QTest::addColumn<bool>("onX");
        QTest::addColumn<QString>("tray");
        QTest::newRow("offscreen, no tray") << false << "none";
        QTest::newRow("offscreen, panel") << false << "panel";
        QTest::newRow("X, no tray") << true << "none";
        QTest::newRow("X, panel") << true << "panel";
        QTest::newRow("X, XEmbed tray") << true << "xembed";
    }
    void aSecondStartShowsTheRunningWindowAndWritesNothing()
    {
        QFETCH(bool, onX);
        QFETCH(QString, tray);
        TestFolders folders;
        writeTextFile(folders.preferencesFile(), QJsonDocument(QJsonObject{{"mainWindow", false}}).toJson());
        std::unique_ptr<OwnXvfb> x;
        if (onX) {
            x = std::make_unique<OwnXvfb>();
            QVERIFY(!x->display().isEmpty());
        }
        const QString display = onX ? x->display() : QString();
        IndicatorService indicator;
        if (tray == "panel")
            QVERIFY(indicator.start());
        QProcess trayer;
        if (tray == "xembed") {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("DISPLAY", display);
            trayer.setProcessEnvironment(env);
            trayer.start("trayer", {"--edge", "top"});
            QVERIFY(trayer.waitForStarted(5000));
            QTest::qWait(500);
        }
        QProcess first;
        QVERIFY(startProgram(first, folders, onX ? ::onX(display) : QMap<QString, QString>()));
        // With a tray the window stays closed at launch; without one it is open to keep the program in reach.
        if (onX)
            QTRY_COMPARE_WITH_TIMEOUT(timerWindowShown(display), tray == "none", 5000);

        // Same user session (runtime folder), folders of its own that must stay empty.
        QTemporaryDir other;
        QProcess second;
        QProcessEnvironment env = first.processEnvironment();
        env.insert("XDG_CONFIG_HOME", other.path() + "/config");
        env.insert("XDG_DATA_HOME", other.path() + "/data");
        second.setProcessEnvironment(env);
        second.start(programPath(), {});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(QDir(other.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(first.state(), QProcess::Running);
        if (onX)
            QTRY_VERIFY_WITH_TIMEOUT(timerWindowShown(display), 5000);

        first.terminate();
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitCode(), 0);
        trayer.terminate();
        trayer.waitForFinished(3000);
    }

    void losingTheDisplayKeepsTheRecord_data()
    {
        QTest::addColumn<bool>("wayland");
        QTest::newRow("the X server ends") << false;
        QTest::newRow("the Wayland compositor ends") << true;
    }
    void losingTheDisplayKeepsTheRecord()
    {
        QFETCH(bool, wayland);
        TestFolders folders;
        makeRecord(folders);
        QDir().mkpath(folders.runtimeDir());
        QFile::setPermissions(folders.runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (wayland && !OwnWeston::available())
            QFAIL("weston is not installed (setup.sh installs it)");
        std::unique_ptr<OwnXvfb> x;
        std::unique_ptr<OwnWeston> weston;
        QMap<QString, QString> platform;
        if (wayland) {
            weston = std::make_unique<OwnWeston>();
            QVERIFY(!weston->socket().isEmpty());
            platform = {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", weston->socket()}};
        } else {
            x = std::make_unique<OwnXvfb>();
            QVERIFY(!x->display().isEmpty());
            platform = onX(x->display());
        }
        IndicatorService indicator;
        QVERIFY(indicator.start());
        QProcess program;
        QVERIFY(startProgram(program, folders, platform));
        // Start the stored 7 minutes from the panel's menu.
        const MenuHost host(QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(program.processId()), "/MenuBar");
        QTRY_VERIFY(host.find({"Start Restolo"}) > 0);
        QVERIFY(host.click(host.find({"Start Restolo"})));
        QTRY_COMPARE_WITH_TIMEOUT(indicator.labelChanges().size(), 2, 5000);
        QCOMPARE(indicator.labelChanges().last().first(), QStringLiteral(" 06:58"));

        if (wayland)
            weston->kill();
        else
            x->kill();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        // The remaining time of the last tick, switched off; nothing else changed.
        const QStringList stored = storedRunningTime(folders).split('|');
        QCOMPARE(stored.size(), 4);
        QCOMPARE(stored.at(0), QStringLiteral("0"));
        QCOMPARE(stored.at(1), QStringLiteral("6"));
        QVERIFY2(stored.at(2).toInt() >= 55 && stored.at(2).toInt() <= 58, qPrintable(stored.at(2)));
        QCOMPARE(stored.at(3), QStringLiteral("False"));
        QCOMPARE(storedState(folders).section('|', 0, 0), QStringLiteral("5"));
    }

    void aBrokenSettingsFileIsKeptAside()
    {
        TestFolders folders;
        const QByteArray broken = "{\"mainWindow\": fals";
        writeTextFile(folders.preferencesFile(), broken);
        QProcess program;
        QVERIFY(startProgram(program, folders));
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
        // Said once, though several parts of the program read the settings.
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()).count("not a valid settings file"), 1);
        const QStringList aside = QDir(folders.configFolder()).entryList({"preferences.json.broken-*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readFileBytes(folders.configFolder() + "/" + aside.first()), broken);
    }

    void aRecordFileThatIsNoDatabaseIsNeverOverwritten()
    {
        TestFolders folders;
        const QByteArray junk(4096, 'x');
        writeTextFile(folders.recordFile(), junk);
        QProcess program;
        QVERIFY(startProgram(program, folders));
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(QString::fromLocal8Bit(program.readAllStandardError()).contains("restolo.sqlite"));
        QCOMPARE(readFileBytes(folders.recordFile()), junk);
    }
};

// Its own buses: the programs it starts own names there, and a panel comes and goes.
RESTOLO_TEST_MAIN_WITH_PRIVATE_BUSES(ProgramTest)
#include "tst_program.moc"

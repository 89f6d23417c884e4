#include "platform/SqliteDb.h"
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

// Starts the real program in the test's folders, offscreen, and waits until its launch has finished
// (the update engine's launch flag is the last thing it writes at start-up).
bool startProgram(QProcess& process, const TestFolders& folders)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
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
    QDir().mkpath(folders.dataFolder());
    SqliteDb db;
    QVERIFY(db.open(folders.recordFile(), true));
    QVERIFY(db.execute("CREATE TABLE [zoka_restolo] (restoloID integer PRIMARY KEY AUTOINCREMENT,hours integer DEFAULT 0,"
                       "minutes integer DEFAULT 0,seconds integer DEFAULT 0,running_hours integer DEFAULT 0,"
                       "running_minutes integer DEFAULT 0,running_seconds integer DEFAULT 0,type integer DEFAULT 0,"
                       "isEnabled boolean DEFAULT false,hasNotification integer DEFAULT 0,notificationTime integer DEFAULT 0,"
                       "is_user_template boolean DEFAULT false,template_sound text DEFAULT none,"
                       "template_notification integer DEFAULT 0,template_time integer DEFAULT 0)"));
    QVERIFY(db.execute("INSERT INTO zoka_restolo (hours, running_minutes, isEnabled, template_sound) VALUES (5, 7, 'True', 'Hero')"));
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

    void aSecondCopyWritesNothingAndSaysSo()
    {
        TestFolders folders;
        QProcess first;
        QVERIFY(startProgram(first, folders));

        // Same user session (runtime folder), folders of its own that must stay empty.
        QTemporaryDir other;
        QProcess second;
        QProcessEnvironment env = first.processEnvironment();
        env.insert("XDG_CONFIG_HOME", other.path() + "/config");
        env.insert("XDG_DATA_HOME", other.path() + "/data");
        second.setProcessEnvironment(env);
        second.start(programPath(), {});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 1);
        QVERIFY(QString::fromLocal8Bit(second.readAllStandardError()).contains("already running"));
        QCOMPARE(QDir(other.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

        first.terminate();
        QVERIFY(first.waitForFinished(10000));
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

QTEST_GUILESS_MAIN(ProgramTest)
#include "tst_program.moc"

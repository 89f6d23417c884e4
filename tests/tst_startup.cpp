/*
 * Drives whole launches of the application object against throwaway folders, then checks what
 * startup, session saving and quitting leave on disk and in memory. Each test writes settings JSON
 * with writeSettings and then runs a Launch. A Launch opens the App and a new document; when its
 * scope ends it closes the App and the window, then deletes the App. Afterwards the test reads
 * back the preferences file, the SQLite record or static state such as UpdaterEngine::URL.
 * Settings must be written before a Launch is built, because the launch reads them. Disk checks
 * run after the Launch scope ends or after an explicit Event_Close.
 */
#include "app/App.h"
#include "core/Preferences.h"
#include "core/ZOKARestoloClass.h"
#include "core/ZOKATimer.h"
#include "mainwindow/QuorlinWindow.h"
#include "platform/StatusItem.h"
#include "platform/MessageDialog.h"
#include "platform/PreferenceDomain.h"
#include "platform/SqliteDb.h"
#include "support/TestFolders.h"
#include "core/UpdaterEngine.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QAbstractButton>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QSessionManager>
#include <QtTest>
#include <sys/stat.h>

namespace {
// Replaces the whole preferences file with the object as JSON, so keys left out are absent rather
// than kept from an earlier run.
void writeSettings(const TestFolders& folders, const QJsonObject& object)
{
    writeTextFile(folders.preferencesFile(), QJsonDocument(object).toJson());
}

// Gives an empty object when the file is missing or is not a JSON object, so value() on it then
// reads as undefined.
QJsonObject storedSettings(const TestFolders& folders)
{
    return QJsonDocument::fromJson(readFileBytes(folders.preferencesFile())).object();
}

// Launches the application object as the program does, and takes it down again.
class Launch {
public:
    Launch()
    {
        // Cleared first, so a non-empty URL after the launch shows that this launch started the
        // update engine; the tests read it as the sign of an update check.
        UpdaterEngine::URL.clear();
        // The App is owned by Launch and is made current before any event handler runs against it.
        app = new class App;
        setCurrentApp(app);
        app->Event_Open();
        app->Event_NewDocument();
    }
    ~Launch()
    {
        // Shutdown order is close, then any main window still standing, then the App itself; the
        // settings and record checks after a Launch scope rely on it having run.
        app->Event_Close();
        if (QuorlinWindow* window = QuorlinWindow::existing())
            window->Close();
        delete app;
        // Objects scheduled with deleteLater during shutdown are destroyed now, so a second Launch
        // in the same test starts without them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    class App* app;
};
} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The answerers capture locals of a test by reference; clearing after each test keeps a later
    // dialog from calling into a finished test's frame.
    void cleanup() { MessageDialog::setAnswerer({}); }

    // Template notes and settings are the user's alone, also in folders that were there before.
    void foldersAndFilesArePrivate_data()
    {
        QTest::addColumn<bool>("foldersExisted");
        QTest::newRow("folders made by the program") << false;
        QTest::newRow("folders there before, open to read") << true;
    }
    void foldersAndFilesArePrivate()
    {
        QFETCH(bool, foldersExisted);
        TestFolders folders;
        // A mask of 022 leaves new folders at 0755 and files at 0644, so the 0700 and 0600 checked
        // below must come from the program itself; the old mask is restored after the launch.
        const mode_t oldMask = ::umask(022);
        if (foldersExisted) {
            for (const QString& folder : {folders.dataFolder(), folders.configFolder()}) {
                QVERIFY(QDir().mkpath(folder));
                // Pre-existing folders open to read for all, which the program has to narrow to
                // 0700.
                QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
            }
        }
        {
            Launch launch;
            // A preference is written while the program runs, so the preferences file checked
            // below is one the program itself wrote.
            Preferences::setPrefBooleanValue("growl", true);
        }
        ::umask(oldMask);
        // Keeps only the permission bits, or gives -1 when stat fails so a missing file fails its
        // comparison; a regular file with st_mode 0100600 gives 0600.
        const auto mode = [](const QString& path) {
            struct stat info = {};
            return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
        };
        QCOMPARE(mode(folders.dataFolder()), 0700);
        QCOMPARE(mode(folders.configFolder()), 0700);
        QCOMPARE(mode(folders.recordFile()), 0600);
        QCOMPARE(mode(folders.dataFolder() + "/templates.sqlite"), 0600);
        QCOMPARE(mode(folders.preferencesFile()), 0600);
    }

    // The desktop session is ending: the record is saved at once, before any quit.
    void theSessionsSaveRequestSavesTheRecord()
    {
        TestFolders folders;
        Launch launch;
        // Hooks the application's exit signals to the App, commitDataRequest among them, as the
        // program does.
        launch.app->connectWaysOut(*qGuiApp, nullptr);
        launch.app->actualQuorlinItem->setActualRestoloValue("running_minutes", qint32(7));
        launch.app->actualQuorlinItem->setActualRestoloValue("isEnabled", true);

        // No session manager runs here: the request is raised as the platform raises it, with a
        // stand-in for the manager that the handler never touches.
        alignas(QSessionManager) unsigned char standIn[sizeof(QSessionManager)] = {};
        // Invoked with a direct connection, so the handler has run and saved before invoke returns
        // and the file is read.
        QVERIFY(QMetaMethod::fromSignal(&QGuiApplication::commitDataRequest)
                    .invoke(qGuiApp, Qt::DirectConnection, QGenericArgument("QSessionManager&", standIn)));

        SqliteDb db;
        QVERIFY(db.open(folders.recordFile(), false));
        auto row = db.select("SELECT running_minutes, isEnabled FROM zoka_restolo");
        QVERIFY(row && row->next());
        // isEnabled was set true but is stored as the text False: the save on this request
        // switches the record off as quit does, while the 7 shows the in-memory minutes reached
        // the file.
        QCOMPARE(row->text(0) + "|" + row->text(1), QStringLiteral("7|False"));
    }

    void updateCheckDecision_data()
    {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<bool>("checks");
        const QDateTime now = QDateTime::currentDateTime();
        // Dates relative to now, in the preference's stored form; a negative count gives a date
        // ahead, so ago(-3 * 86400) is three days on.
        const auto ago = [&](qint64 seconds) { return PreferenceDomain::fromDate(now.addSecs(-seconds)); };
        QTest::newRow("first launch") << QJsonObject() << true;
        // Every check records its time: none recorded means none has run, so one is due.
        QTest::newRow("answered, never checked") << QJsonObject{{"first_run", false}} << true;
        // Due once the time since the last check reaches the interval: 172800 s against 86400 s
        // checks, 86340 s against 86400 s does not, and 172800 s against the weekly 604800 s does
        // not.
        QTest::newRow("daily, two days ago")
            << QJsonObject{{"first_run", false}, {"SUScheduledCheckInterval", 86400}, {"SULastCheckTime", ago(2 * 86400)}}
            << true;
        QTest::newRow("daily, not quite a day ago")
            << QJsonObject{{"first_run", false}, {"SUScheduledCheckInterval", 86400}, {"SULastCheckTime", ago(86400 - 60)}}
            << false;
        QTest::newRow("weekly, two days ago")
            << QJsonObject{{"first_run", false}, {"SUScheduledCheckInterval", 604800}, {"SULastCheckTime", ago(2 * 86400)}}
            << false;
        QTest::newRow("last check in the future")
            << QJsonObject{{"first_run", false}, {"SUScheduledCheckInterval", 86400}, {"SULastCheckTime", ago(-3 * 86400)}}
            << false;
    }
    void updateCheckDecision()
    {
        QFETCH(QJsonObject, settings);
        QFETCH(bool, checks);
        TestFolders folders;
        // Settings go down before the Launch, which reads them at start.
        writeSettings(folders, settings);
        int questions = 0;
        // Counts every dialog raised and answers each as closed, with no button.
        MessageDialog::setAnswerer([&](QMessageBox&) { ++questions; return nullptr; });
        Launch launch;
        QCOMPARE(!UpdaterEngine::URL.isEmpty(), checks);
        if (checks) {
            QVERIFY(UpdaterEngine::URL.endsWith("/ZOKARestoloUpdates.xml"));
            QVERIFY(UpdaterEngine::URL.startsWith("http://"));
            // A launch that checks stores this flag as the string true.
            QCOMPARE(storedSettings(folders).value("SecondLaunchFlag"), QJsonValue("true"));
        }
        // Automatic checks are on when their key is absent, so the question never comes here.
        QCOMPARE(questions, 0);
    }

    void firstRunQuestion_data()
    {
        QTest::addColumn<int>("answer");   // 0 Check Automatically, 1 Don't Check, 2 closed otherwise
        QTest::addColumn<QJsonValue>("firstRun");
        QTest::addColumn<QJsonValue>("automatic");
        QTest::newRow("check automatically") << 0 << QJsonValue(false) << QJsonValue("true");
        QTest::newRow("don't check") << 1 << QJsonValue(false) << QJsonValue("false");
        QTest::newRow("closed") << 2 << QJsonValue(QJsonValue::Undefined) << QJsonValue("false");
    }
    void firstRunQuestion()
    {
        QFETCH(int, answer);
        QFETCH(QJsonValue, firstRun);
        QFETCH(QJsonValue, automatic);
        TestFolders folders;
        // Automatic checks stored as the string false, the case in which this launch asks the
        // question.
        writeSettings(folders, QJsonObject{{"automaticallyChecksForUpdates", "false"}});
        QStringList asked;
        // Picks the button by its text, or returns no button for answer 2, as if the box were
        // closed some other way.
        MessageDialog::setAnswerer([&](QMessageBox& box) -> QAbstractButton* {
            asked << box.text();
            const auto buttons = box.buttons();
            if (answer == 2)
                return nullptr;
            for (QAbstractButton* button : buttons) {
                if (button->text() == (answer == 0 ? "Check Automatically" : "Don't Check"))
                    return button;
            }
            return nullptr;
        });
        {
            Launch launch;
            // The update engine was started before the question.
            QVERIFY(!UpdaterEngine::URL.isEmpty());
        }
        QCOMPARE(asked, QStringList{"Do you want to check for updates automatically at launch?"});
        const QJsonObject stored = storedSettings(folders);
        // Either answer stores first_run false; closing stores nothing, so the key stays undefined
        // and automatic checks stay the string false.
        QCOMPARE(stored.value("first_run"), firstRun);
        QCOMPARE(stored.value("automaticallyChecksForUpdates"), automatic);

        // Once answered, it is never asked again.
        asked.clear();
        { Launch again; }
        // A closed box leaves first_run unset, so the second launch asks once more; an answered
        // box is never asked again.
        QCOMPARE(asked.size(), answer == 2 ? 1 : 0);
    }

    void mainWindowAtLaunch_data()
    {
        QTest::addColumn<bool>("setting");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void mainWindowAtLaunch()
    {
        QFETCH(bool, setting);
        TestFolders folders;
        writeSettings(folders, QJsonObject{{"mainWindow", setting}});
        Launch launch;
        QuorlinWindow* window = QuorlinWindow::existing();
        // Offscreen there is no tray, and without one the window always opens (the tray cases are in
        // tst_trayicon).
        QVERIFY(!launch.app->statusItem->isInTray());
        // The window opens with the setting off as well as on.
        QVERIFY(window != nullptr);
        if (window) {
            QVERIFY(window->userOpen);
            QVERIFY(window->isVisible());
        }
        QVERIFY(launch.app->QuorlinTimer);
        // The timer is built at launch but is not counting: mode 0, with a period of 1000.
        QCOMPARE(launch.app->QuorlinTimer->Mode(), 0);
        QCOMPARE(launch.app->QuorlinTimer->Period(), 1000);
    }

    void quitSwitchesTheRecordOffAndSavesIt()
    {
        TestFolders folders;
        writeSettings(folders, QJsonObject{{"mainWindow", false}});
        {
            Launch launch;
            ZOKARestoloClass* record = launch.app->actualQuorlinItem;
            QVERIFY(record);
            record->setActualRestoloValue("isEnabled", true);
            record->setActualRestoloValue("running_minutes", qint32(17));
            // Closed inside the scope so the record can be read before the Launch destructor runs;
            // False and 17 show that quit switched the record off but kept the minutes.
            launch.app->Event_Close();
            SqliteDb db;
            QVERIFY(db.open(folders.recordFile(), false));
            auto query = db.select("SELECT isEnabled, running_minutes FROM zoka_restolo");
            QVERIFY(query && query->next());
            QCOMPARE(query->text(0), QStringLiteral("False"));
            QCOMPARE(query->integer(1), 17);
        }
        // The next launch loads the remaining time and does not count on.
        Launch next;
        // The defaults differ from the expected values (0 for the minutes, true for isEnabled), so
        // a value missing from the record fails instead of passing.
        QCOMPARE(next.app->actualQuorlinItem->getActualRestoloValue("running_minutes", qint32(0)), 17);
        QCOMPARE(next.app->actualQuorlinItem->getActualRestoloValue("isEnabled", true), false);
        // Mode 0: the loaded minutes do not start a countdown.
        QCOMPARE(next.app->QuorlinTimer->Mode(), 0);
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"

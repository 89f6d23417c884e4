/*
 * Drives the countdown engine one second at a time by calling Event_Action on the timer of a
 * TestApp. After each tick it checks the remaining time in the timer and in the record, the status
 * item title, the windows and notifications shown, and the power request sent to a logind mock.
 * Every countdown is started through start(), which writes the record before initTime and
 * setMode(2), so that order of calls holds throughout. Sounds go to a test player installed once
 * in initTestCase, and init resets the shared preferences before each test. The logind mock is
 * shared by all tests, so a test that stops it or changes one of its methods makes a new one
 * before it ends.
 */
#include "app/App.h"
#include "core/Preferences.h"
#include "core/ZOKARestoloClass.h"
#include "core/ZOKATimer.h"
#include "controls/DisplayLabel.h"
#include "controls/GradiantCanvas.h"
#include "controls/MyTextField.h"
#include "mainwindow/NotificationWindow.h"
#include "mainwindow/QuorlinWindow.h"
#include "platform/PreferenceDomain.h"
#include "platform/SoundPlayer.h"
#include "platform/StatusItem.h"
#include "platform/BusRequest.h"
#include "support/DbusMock.h"
#include "support/ScopedEnv.h"
#include "support/TestApp.h"
#include "support/TimeBounds.h"

#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDir>
#include <QMessageBox>
#include <QDirIterator>
#include <QLabel>
#include <QtTest>
#include <optional>

namespace {
// What one notification showed, and on which tick.
struct Shown {
    // The tick, counted from 1 by tickAndWatch, on which the notification window was found open.
    int tick = 0;
    // Holds the window's MessageLabel text, and message holds its timeLabel text.
    QString title;
    QString message;
};

// Writes straight into Preferences::prefData, so the next tick sees the change with nothing saved;
// titleRule shows that a title appears only when both values are true.
void setTitleSettings(bool time, bool show)
{
    Preferences::prefData.insert(QStringLiteral("statusitem_time"), time);
    Preferences::prefData.insert(QStringLiteral("statusitem_show"), show);
}

// A countdown started the way the callers start one: the entered time and the running time in the
// record, then initTime and Mode 2.
void start(TestApp& t, int hours, int minutes, int seconds = 0)
{
    // The entered seconds are always 0 while running_seconds takes the argument, so start(t, 0, 0,
    // 2) ends after two ticks and then resets to 0:0:0.
    t.set({{"hours", hours}, {"minutes", minutes}, {"seconds", 0},
           {"running_hours", hours}, {"running_minutes", minutes}, {"running_seconds", seconds}});
    // initTime loads the timer's fields from the record (pauseAndResume shows a changed
    // timerMinutes being overwritten), so the record must be written first and Mode 2 set only
    // after.
    t.timer()->initTime();
    t.timer()->setMode(2);
}

QString remaining(const ZOKATimer* timer)
{
    // Numbers are not padded, so nine minutes thirty reads "0:9:30", the form used in the oneTick
    // rows.
    return QStringLiteral("%1:%2:%3").arg(timer->timerHours).arg(timer->timerMinutes).arg(timer->timerSeconds);
}

QString recordRemaining(const TestApp& t)
{
    // Uses the same format as remaining(), so a test can compare the timer's count with what the
    // tick wrote back to the record.
    return QStringLiteral("%1:%2:%3").arg(t.get("running_hours")).arg(t.get("running_minutes")).arg(t.get("running_seconds"));
}

// Runs ticks and collects the notifications that the own notification window showed.
// The message window that says an action did not happen, while it is shown.
QMessageBox* failureBox()
{
    // Returns nullptr when no message box is visible, which the failure test uses to prove that
    // nothing was said in a window.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
            return box;
    return nullptr;
}

// Runs ticks and records what the notification window shows. Each window found is closed and
// deferred deletes are flushed, so existing() on a later tick finds only a newly opened window and
// each notification is recorded once.
QList<Shown> tickAndWatch(TestApp& t, int ticks)
{
    QList<Shown> shown;
    for (int i = 1; i <= ticks; ++i) {
        // One call is one second of countdown.
        t.timer()->Event_Action();
        if (NotificationWindow* window = NotificationWindow::existing()) {
            shown << Shown{i, window->MessageLabel()->text(), window->timeLabel()->text()};
            window->Close();
            flushDeferredDeletes();
        }
    }
    return shown;
}

// Every file below a folder with its size and modification time.
QStringList snapshot(const QString& folder)
{
    QStringList files;
    // Includes hidden files and every subfolder, so a write anywhere below the folder shows up.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Each entry joins path, size and modification time in ms with '|', so a file that is
        // rewritten, grown or added changes the list.
        files << info.filePath() + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|')
                + QString::number(info.lastModified().toMSecsSinceEpoch());
    }
    // Sorting makes two snapshots compare equal whatever order the iterator visits the files in.
    files.sort();
    return files;
}
} // namespace

class EngineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The mock runs on the private buses that the main macro sets up; every test checks its
        // recorded calls.
        m_logind = DbusMock::logind();
        QVERIFY(m_logind->isRunning());
        // Records only the file name and reports success without playing anything, so tests
        // compare m_sounds against names such as "Glass.wav".
        SoundPlayer::setPlayerForTesting([this](const QString& path) {
            m_sounds << QFileInfo(path).fileName();
            return 0;
        });
    }
    void init()
    {
        m_logind->clearCalls();
        m_sounds.clear();
        // These defaults apply to every test: the title shows the time, growl is off so the
        // program's own notification window is used, and the sound is Glass.
        setTitleSettings(true, true);
        Preferences::prefData.insert(QStringLiteral("growl"), false);
        Preferences::prefData.insert(QStringLiteral("sound"), QStringLiteral("Glass"));
    }
    void cleanupTestCase()
    {
        // Removes the test player before the mock is dropped.
        SoundPlayer::setPlayerForTesting({});
        m_logind.reset();
    }

    void endsOnTheTickOfItsLength_data()
    {
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("minutes");
        QTest::newRow("1 minute") << 0 << 1;
        QTest::newRow("10 minutes") << 0 << 10;
        QTest::newRow("1 hour") << 1 << 0;
        QTest::newRow("1 hour 1 minute") << 1 << 1;
        QTest::newRow("2 hours 30 minutes") << 2 << 30;
    }
    // After length − 1 ticks one second is left and no power call has been made; the next tick
    // ends the countdown. For one minute, 59 ticks leave 0:0:1 and tick 60 sets Mode 0 and sends
    // PowerOff.
    void endsOnTheTickOfItsLength()
    {
        QFETCH(int, hours);
        QFETCH(int, minutes);
        TestApp t;
        start(t, hours, minutes);
        const int length = 3600 * hours + 60 * minutes;
        for (int i = 1; i < length; ++i)
            t.timer()->Event_Action();
        QCOMPARE(remaining(t.timer()), QStringLiteral("0:0:1"));
        QCOMPARE(t.timer()->Mode(), 2);
        QVERIFY(m_logind->calls().isEmpty());

        t.timer()->Event_Action();
        QCOMPARE(t.timer()->Mode(), 0);
        // QTRY is needed because the request reaches the mock later than the tick returns.
        QTRY_COMPARE(m_logind->calls(QStringLiteral("PowerOff")).size(), 1);
        // Back to the entered time, ready to count it again.
        QCOMPARE(recordRemaining(t), QStringLiteral("%1:%2:0").arg(hours).arg(minutes));
    }

    void oneTick_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("title");
        QTest::newRow("seconds") << "0:9:30" << "0:9:29" << " 09:29";
        QTest::newRow("minute borrowed") << "0:10:0" << "0:9:59" << " 09:59";
        QTest::newRow("last minute") << "0:1:0" << "0:0:59" << " 00:59";
        QTest::newRow("hour borrowed") << "1:0:0" << "0:59:59" << " 59:59";
        QTest::newRow("two hours") << "2:0:0" << "1:59:59" << " 01:59:59";
        QTest::newRow("second to last") << "0:0:2" << "0:0:1" << " 00:01";
        QTest::newRow("hundred hours") << "100:0:0" << "99:59:59" << " 99:59:59";
        // Only reachable by a caller that starts nothing: the count runs on below zero.
        QTest::newRow("nothing left") << "0:0:0" << "-1:59:59" << " 0-1:59:59";
    }
    void oneTick()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, title);
        TestApp t;
        const QStringList parts = before.split(':');
        start(t, parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
        // Cleared first so the check below proves that a tick writes isEnabled back as true.
        t.record()->setActualRestoloValue("isEnabled", false);

        t.timer()->Event_Action();

        QCOMPARE(remaining(t.timer()), after);
        QCOMPARE(recordRemaining(t), after);
        QCOMPARE(t.record()->getActualRestoloValue("isEnabled", false), true);
        // Under an hour the title drops the hours; from an hour up it shows them (" 01:59:59").
        // Both forms start with a space.
        QCOMPARE(t.app->statusItem->Title(), title);
        QCOMPARE(t.timer()->Mode(), 2);
    }

    void titleRule_data()
    {
        QTest::addColumn<bool>("time");
        QTest::addColumn<bool>("show");
        QTest::addColumn<QString>("title");
        QTest::newRow("both on") << true << true << " 09:59";
        QTest::newRow("time only") << true << false << "";
        QTest::newRow("show only") << false << true << "";
        QTest::newRow("both off") << false << false << "";
    }
    void titleRule()
    {
        QFETCH(bool, time);
        QFETCH(bool, show);
        QFETCH(QString, title);
        TestApp t;
        setTitleSettings(time, show);
        start(t, 0, 10);
        // A stale title is set first, so the empty results show that a tick clears the title when
        // either setting is off, rather than leaving it unchanged.
        t.app->statusItem->setTitle(QStringLiteral("left over"));
        t.timer()->Event_Action();
        QCOMPARE(t.app->statusItem->Title(), title);

        // A change of the settings shows from the next tick on.
        setTitleSettings(true, true);
        t.timer()->Event_Action();
        QCOMPARE(t.app->statusItem->Title(), QStringLiteral(" 09:58"));
    }

    void windowFollowsTheCountWhileOpen()
    {
        TestApp t;
        start(t, 0, 10);
        QuorlinWindow* window = QuorlinWindow::instance();
        // refreshDisplay is set while the main window exists and cleared once the window is closed
        // and deleted; after that, ticks update only the record.
        QVERIFY(t.timer()->refreshDisplay);
        t.timer()->Event_Action();
        QCOMPARE(window->TimeDisplay()->text(), QStringLiteral("00:09:59"));

        window->Close();
        flushDeferredDeletes();
        QVERIFY(!t.timer()->refreshDisplay);
        t.timer()->Event_Action();
        QVERIFY(!QuorlinWindow::existing());
        QCOMPARE(recordRemaining(t), QStringLiteral("0:9:58"));
    }

    void endPathWithTheWindowOpen()
    {
        TestApp t;
        start(t, 0, 10);
        QuorlinWindow* window = QuorlinWindow::instance();
        // Disabled beforehand so the final checks prove that the end of the countdown re-enables
        // both fields.
        window->hoursField()->setEnabled(false);
        window->minutesField()->setEnabled(false);
        // 600 ticks are the full ten minutes. With the window open, the end resets its display,
        // button caption and menu text to the entered time and the start state.
        const QList<Shown> shown = tickAndWatch(t, 600);
        QVERIFY(shown.isEmpty());

        QCOMPARE(t.timer()->Mode(), 0);
        QCOMPARE(window->TimeDisplay()->text(), QStringLiteral("00:10:00"));
        QCOMPARE(recordRemaining(t), QStringLiteral("0:10:0"));
        QCOMPARE(t.record()->getActualRestoloValue("isEnabled", true), false);
        QCOMPARE(t.app->statusItem->Title(), QString());
        QCOMPARE(window->butActivateQuorlin()->Caption(), QStringLiteral("  Start Restolo"));
        QCOMPARE(t.startStop()->text(), QStringLiteral("Start Restolo"));
        QVERIFY(window->hoursField()->isEnabled());
        QVERIFY(window->minutesField()->isEnabled());
    }

    void endPathLeavesAClosedWindowClosed()
    {
        TestApp t;
        start(t, 0, 10);
        for (int i = 0; i < 600; ++i)
            t.timer()->Event_Action();
        QCOMPARE(t.timer()->Mode(), 0);
        QVERIFY(!QuorlinWindow::existing());
        QCOMPARE(recordRemaining(t), QStringLiteral("0:10:0"));
        QCOMPARE(t.app->statusItem->Title(), QString());
        QCOMPARE(t.startStop()->text(), QStringLiteral("Start Restolo"));
        // The next window shows the entered time, ready to start.
        QuorlinWindow* window = QuorlinWindow::instance();
        QCOMPARE(window->TimeDisplay()->text(), QStringLiteral("00:10:00"));
        QVERIFY(window->hoursField()->isEnabled());
    }

    void endRunsThePowerActionOfTheType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("argument");
        // Types 0 to 3 each map to one logind method; the log-out call takes "auto" and the others
        // take true. Any other type sends no request, while the rest of the end still runs.
        QTest::newRow("shut down") << 0 << "PowerOff" << QVariant(true);
        QTest::newRow("restart") << 1 << "Reboot" << QVariant(true);
        QTest::newRow("sleep") << 2 << "Suspend" << QVariant(true);
        QTest::newRow("log out") << 3 << "TerminateSession" << QVariant("auto");
        QTest::newRow("type 4") << 4 << "" << QVariant();
        QTest::newRow("type -1") << -1 << "" << QVariant();
        QTest::newRow("type 99") << 99 << "" << QVariant();
    }
    void endRunsThePowerActionOfTheType()
    {
        QFETCH(int, type);
        QFETCH(QString, method);
        QFETCH(QVariant, argument);
        // Unset so the expected argument of the log-out row does not depend on the environment the
        // tests run in.
        qunsetenv("XDG_SESSION_ID");
        TestApp t;
        t.set({{"type", type}});
        start(t, 0, 1);
        // Sixty ticks end the one-minute countdown.
        for (int i = 0; i < 60; ++i)
            t.timer()->Event_Action();

        if (method.isEmpty()) {
            // A request goes out on a thread of its own: one made would be there by now.
            QTest::qWait(500);
            QVERIFY(m_logind->calls().isEmpty());
        } else {
            QTRY_COMPARE(m_logind->calls().size(), 1);
            const QList<DbusMock::Call> calls = m_logind->calls();
            QCOMPARE(calls.first().method, method);
            QCOMPARE(calls.first().arguments, QVariantList{argument});
        }
        // Every other step of the end runs whatever the type.
        QCOMPARE(t.timer()->Mode(), 0);
        QCOMPARE(recordRemaining(t), QStringLiteral("0:1:0"));
        QCOMPARE(t.app->statusItem->Title(), QString());
        QCOMPARE(t.startStop()->text(), QStringLiteral("Start Restolo"));
    }

    // The system does not carry the action out: the countdown ends all the same, ready for the next one,
    // and the user is told which action did not happen and why, through the desktop's notification
    // service (urgent: it stays) or else a message window. An action carried out says nothing.
    void aFailedActionEndsTheCountdownAllTheSameAndIsSaid_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("notificationService");
        QTest::addColumn<QString>("reason");
        // Each row sets up one way the power request ends and how the outcome must reach the user;
        // the empty reason marks the case where nothing is said.
        QTest::newRow("refused, told by notification") << "refused" << true << "Not authorised (Access denied).";
        QTest::newRow("logind absent, told in a window")
            << "absent" << false << "The login manager (systemd-logind) is not running";
        QTest::newRow("no system bus, told in a window") << "no bus" << false << "No system bus could be reached (";
        QTest::newRow("carried out, nothing told") << "done" << true << QString();
    }
    void aFailedActionEndsTheCountdownAllTheSameAndIsSaid()
    {
        QFETCH(QString, situation);
        QFETCH(bool, notificationService);
        QFETCH(QString, reason);
        if (situation == "refused") {
            // Replaces the mock's PowerOff with one that raises AccessDenied, whose message
            // appears in the reason text.
            m_logind->addMethod(QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"),
                                QStringLiteral("b"), QString(),
                                QStringLiteral("raise dbus.exceptions.DBusException('Access denied', "
                                               "name='org.freedesktop.DBus.Error.AccessDenied')"));
        } else if (situation == "absent") {
            m_logind->stop();
        }
        std::optional<ScopedEnv> noBus;
        if (situation == "no bus")
            noBus.emplace("DBUS_SYSTEM_BUS_ADDRESS", QStringLiteral("unix:path=%1/no-bus").arg(QDir::tempPath()));
        std::optional<DbusMock> daemon;
        if (notificationService)
            daemon.emplace(DbusMock::fromTemplate(QStringLiteral("notification_daemon")));
        TestApp t;
        // Two seconds, so the two ticks below reach the end and the request goes out.
        start(t, 0, 0, 2);
        t.timer()->Event_Action();
        t.timer()->Event_Action();

        QCOMPARE(t.timer()->Mode(), 0);
        QCOMPARE(recordRemaining(t), QStringLiteral("0:0:0"));
        QCOMPARE(t.app->statusItem->Title(), QString());
        QCOMPARE(t.startStop()->text(), QStringLiteral("Start Restolo"));
        // Returns an empty list when no daemon exists, so the comparisons work in every row.
        const auto notified = [&daemon] { return daemon ? daemon->calls(QStringLiteral("Notify")) : QList<DbusMock::Call>(); };
        if (reason.isEmpty()) {
            QTRY_COMPARE(m_logind->calls(QStringLiteral("PowerOff")).size(), 1);
            // Waits out the connect, answer and ping times of BusRequest, so a late failure
            // message would already have arrived.
            QTest::qWait(BusRequest::kConnectMs + BusRequest::kAnswerMs + BusRequest::kPingMs);
            QCOMPARE(notified().size(), 0);
            QVERIFY(!failureBox());
        } else if (notificationService) {
            QTRY_COMPARE_WITH_TIMEOUT(notified().size(), 1, withRoom(kFailureSaidMs));
            const QVariantList arguments = notified().first().arguments;
            // Notify's arguments follow the freedesktop order: 3 is the summary, 4 the body and 6
            // the hints.
            QCOMPARE(arguments.at(3).toString(), QStringLiteral("The computer was not shut down"));
            QVERIFY2(arguments.at(4).toString().startsWith(reason), qPrintable(arguments.at(4).toString()));
            QVariantMap hints;
            // The hints arrive as a D-Bus a{sv} map and are streamed into a QVariantMap.
            arguments.at(6).value<QDBusArgument>() >> hints;
            QCOMPARE(hints.value("urgency").toInt(), 2);   // critical: it stays until closed
            QVERIFY(!failureBox());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(failureBox(), withRoom(kFailureSaidMs));
            QCOMPARE(failureBox()->text(), QStringLiteral("The computer was not shut down"));
            QVERIFY2(failureBox()->informativeText().startsWith(reason), qPrintable(failureBox()->informativeText()));
        }
        // Closed so that no message box stays open for the restart below or for later tests.
        if (QMessageBox* box = failureBox())
            box->close();

        // Ready for the next countdown.
        start(t, 0, 1);
        t.timer()->Event_Action();
        QCOMPARE(remaining(t.timer()), QStringLiteral("0:0:59"));
        // The refused row changed the shared mock's PowerOff and the absent row stopped it, so
        // later tests get a fresh logind.
        if (situation == "refused" || situation == "absent")
            m_logind = DbusMock::logind();
    }

    void notificationAtTheLeadTime_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("title");
        const char* titles[] = {"Shutdown in:", "Restart in:", "Sleep Mode in:", "Log Out in:"};
        // Index 0 to 5 means a lead of 5 to 30 minutes in steps of five; the type cycles through
        // the four captions.
        for (int index = 0; index <= 5; ++index) {
            for (int mode = 1; mode <= 2; ++mode) {
                const int type = index % 4;
                QTest::addRow("%d min, mode %d, type %d", 5 * (index + 1), mode, type)
                    << index << mode << type << QString::fromLatin1(titles[type]);
            }
        }
    }
    void notificationAtTheLeadTime()
    {
        QFETCH(int, index);
        QFETCH(int, mode);
        QFETCH(int, type);
        QFETCH(QString, title);
        TestApp t;
        t.set({{"hasNotification", mode}, {"notificationTime", index}, {"type", type}});
        start(t, 0, 35);
        const int lead = 5 * (index + 1);

        // A 35-minute countdown run one tick short of its end. With index 2 the lead is 15
        // minutes, so the notification shows on tick (35 − 15) × 60 = 1200.
        const QList<Shown> shown = tickAndWatch(t, 35 * 60 - 1);

        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().tick, (35 - lead) * 60);
        QCOMPARE(shown.first().title, title);
        QCOMPARE(shown.first().message, QStringLiteral("%1 Minutes").arg(lead));
        // Only mode 2 plays the sound.
        QCOMPARE(m_sounds, mode == 2 ? QStringList{"Glass.wav"} : QStringList());
    }

    void notificationOnlyWhenTheRecordAsks_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("type");
        // Values outside the accepted ranges of mode, index and type must show nothing.
        QTest::addColumn<int>("tick");   // 0: none
        QTest::newRow("mode 0") << 10 << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("mode 3") << 10 << 0 << 3 << 0 << 0 << 0;
        QTest::newRow("mode -1") << 10 << 0 << -1 << 0 << 0 << 0;
        QTest::newRow("index 6") << 40 << 0 << 1 << 6 << 0 << 0;
        QTest::newRow("index -1") << 10 << 0 << 1 << -1 << 0 << 0;
        QTest::newRow("type 4") << 10 << 0 << 1 << 0 << 4 << 0;
        QTest::newRow("type -1") << 10 << 0 << 1 << 0 << -1 << 0;
        // A countdown exactly as long as the 5-minute lead never crosses it; a 6-minute one
        // reaches it after 60 ticks. For two hours with index 5 (30 minutes), that is 90 × 60
        // ticks.
        QTest::newRow("no longer than the lead time") << 5 << 0 << 1 << 0 << 0 << 0;
        QTest::newRow("a minute longer") << 6 << 0 << 1 << 0 << 0 << 60;
        QTest::newRow("two hours, 30 minutes ahead") << 0 << 2 << 1 << 5 << 0 << 90 * 60;
    }
    void notificationOnlyWhenTheRecordAsks()
    {
        QFETCH(int, minutes);
        QFETCH(int, hours);
        QFETCH(int, mode);
        QFETCH(int, index);
        QFETCH(int, type);
        QFETCH(int, tick);
        TestApp t;
        t.set({{"hasNotification", mode}, {"notificationTime", index}, {"type", type}});
        start(t, hours, minutes);
        const QList<Shown> shown = tickAndWatch(t, 3600 * hours + 60 * minutes - 1);
        QCOMPARE(shown.size(), tick ? 1 : 0);
        if (tick)
            QCOMPARE(shown.first().tick, tick);
        // No row uses mode 2, so no sound may play.
        QVERIFY(m_sounds.isEmpty());
    }

    void notificationThroughTheDesktopService()
    {
        DbusMock daemon = DbusMock::fromTemplate(QStringLiteral("notification_daemon"));
        TestApp t;
        // Runs after the daemon mock is up, so isGrowlInstalled comes out true. With growl on, the
        // notification goes through Notify instead of the program's own window.
        t.app->initGrowlFrameWork();
        QVERIFY(t.app->isGrowlInstalled);
        Preferences::prefData.insert(QStringLiteral("growl"), true);
        t.set({{"hasNotification", 2}, {"notificationTime", 1}, {"type", 2}});
        start(t, 0, 30);

        // Index 1 is a 10-minute lead, so a 30-minute countdown notifies on tick 1200, the last of
        // these ticks.
        const QList<Shown> shown = tickAndWatch(t, 20 * 60);

        QVERIFY(shown.isEmpty());
        const QList<DbusMock::Call> calls = daemon.calls(QStringLiteral("Notify"));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().arguments.at(3).toString(), QStringLiteral("Sleep Mode in:"));
        QCOMPARE(calls.first().arguments.at(4).toString(), QStringLiteral("10 Minutes"));
        QCOMPARE(m_sounds, QStringList{"Glass.wav"});
    }

    void pauseAndResume()
    {
        TestApp t;
        start(t, 0, 10);
        for (int i = 0; i < 167; ++i)
            t.timer()->Event_Action();
        // 600 − 167 = 433 seconds, which is 7 minutes 13.
        QCOMPARE(recordRemaining(t), QStringLiteral("0:7:13"));
        t.timer()->setMode(0);

        // A resume writes nothing: it counts on from what the record holds.
        t.timer()->timerMinutes = 99;
        t.timer()->initTime();
        t.timer()->setMode(2);
        t.timer()->Event_Action();
        QCOMPARE(remaining(t.timer()), QStringLiteral("0:7:12"));
    }

    void modeDrivesTheEventLoopTimer()
    {
        TestApp t;
        // The event-loop period defaults to 1000 ms; at 10 ms, real ticks come fast enough for
        // QTRY to see at least four of them (9:56 or less).
        QCOMPARE(t.timer()->Period(), 1000);
        t.timer()->setPeriod(10);
        start(t, 0, 10);
        QTRY_VERIFY(t.timer()->timerMinutes == 9 && t.timer()->timerSeconds < 57);
        t.timer()->setMode(0);
        const QString stoppedAt = remaining(t.timer());
        // Ten periods pass with Mode 0, and the count must not move.
        QTest::qWait(100);
        QCOMPARE(remaining(t.timer()), stoppedAt);
    }

    void ticksWriteNoFile()
    {
        TestApp t;
        // Creates the preference file and the database before the snapshot, which the checks below
        // confirm, so the snapshot covers both.
        Preferences::init();
        Preferences::setPrefStringValue(QStringLiteral("sound"), QStringLiteral("Glass"));
        t.record()->updateActualQuorlinDB();
        t.set({{"hasNotification", 2}, {"notificationTime", 0}, {"type", 2}});
        start(t, 0, 6);
        QuorlinWindow::instance();
        const QStringList folders = {qEnvironmentVariable("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_DATA_HOME")};
        const QStringList before = snapshot(folders[0]) + snapshot(folders[1]);
        QVERIFY(before.join('\n').contains("preferences.json"));
        QVERIFY(before.join('\n').contains("restolo.sqlite"));

        // Six minutes with a 5-minute lead: one notification, a sound and the end all happen
        // without changing any file.
        const QList<Shown> shown = tickAndWatch(t, 6 * 60);

        QCOMPARE(shown.size(), 1);
        QCOMPARE(t.timer()->Mode(), 0);
        QCOMPARE(snapshot(folders[0]) + snapshot(folders[1]), before);
    }

private:
    // Held by pointer so the failure test can replace the mock after stopping or changing it.
    std::unique_ptr<DbusMock> m_logind;
    QStringList m_sounds;
};

RESTOLO_TEST_MAIN_WITH_PRIVATE_BUSES(EngineTest)
#include "tst_engine.moc"

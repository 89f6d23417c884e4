/*
 * Tests starting a countdown with Helper::StartQuorlinFromTemplate, either as a preset or as a
 * user template. The checks cover what the start writes to the record, what the main window and
 * the status item's start/stop action show, and how the ZOKATimer runs. Ticks are driven by
 * calling Event_Action directly, except where real time is measured. A logind mock on the test's
 * own D-Bus buses records the Suspend request made when a countdown ends. init resets the preset
 * settings the starter reads from Preferences::prefData before each test.
 */
#include "controls/PillButton.h"
#include "app/App.h"
#include "core/Helper.h"
#include "core/Preferences.h"
#include "core/ZOKARestoloClass.h"
#include "core/ZOKATimer.h"
#include "controls/DisplayLabel.h"
#include "controls/GradiantCanvas.h"
#include "controls/MyTextField.h"
#include "mainwindow/QuorlinWindow.h"
#include "support/TimeBounds.h"
#include "platform/StatusItem.h"
#include "support/DbusMock.h"
#include "support/TestApp.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QtTest>

namespace {
// The record columns that recordState reads through TestApp::get.
const char* const kColumns[] = {"type", "hours", "minutes", "seconds", "running_hours", "running_minutes",
                                "running_seconds", "hasNotification", "notificationTime", "template_notification",
                                "template_time"};

// Writes straight into the in-memory preference map that the starter reads.
void setSettings(bool notification, bool sound, bool mainWindow)
{
    Preferences::prefData.insert(QStringLiteral("preset_notification"), notification);
    Preferences::prefData.insert(QStringLiteral("preset_notification_sound"), sound);
    Preferences::prefData.insert(QStringLiteral("preset_mainwindow"), mainWindow);
}

void startPreset(int hours, int minutes, int type)
{
    // A preset start: not a user template, no sound, and notification mode and lead index both 0.
    Helper::StartQuorlinFromTemplate(hours, minutes, type, false, QString(), 0, 0);
}

// Every column of the record, for before-and-after comparisons.
QString recordState(const TestApp& t)
{
    // One string per state, so that a single QCOMPARE shows every differing column.
    QStringList parts;
    for (const char* column : kColumns)
        parts << QStringLiteral("%1=%2").arg(QLatin1String(column)).arg(t.get(column));
    for (const char* column : {"isEnabled", "is_user_template"}) {
        // The flags and template_sound are read with defaults of false and an empty string.
        const bool value = t.record()->getActualRestoloValue(QString::fromLatin1(column), false);
        parts << QStringLiteral("%1=%2").arg(QLatin1String(column), value ? "true" : "false");
    }
    parts << QStringLiteral("template_sound=%1").arg(t.record()->getActualRestoloValue("template_sound", QString()));
    return parts.join(' ');
}

QString timerState(const ZOKATimer* timer)
{
    // The values are unpadded, e.g. "mode 2, 0:30:0".
    return QStringLiteral("mode %1, %2:%3:%4").arg(timer->Mode()).arg(timer->timerHours).arg(timer->timerMinutes).arg(timer->timerSeconds);
}
} // namespace

class StarterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // One mock for all tests; its recorded calls are cleared in init.
        m_logind = DbusMock::logind();
        QVERIFY(m_logind->isRunning());
    }
    void init()
    {
        m_logind->clearCalls();
        // Defaults: no notification, no sound, and the window shown. The status item shows the
        // time.
        setSettings(false, false, true);
        Preferences::prefData.insert(QStringLiteral("statusitem_time"), true);
        Preferences::prefData.insert(QStringLiteral("statusitem_show"), true);
    }
    void cleanupTestCase() { m_logind.reset(); }

    void presetNotificationFromTheSettings_data()
    {
        QTest::addColumn<bool>("notification");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("caption");
        // The preset mode is 2 for notification with sound, 1 for notification only, and 0
        // whenever notification is off, whatever the sound setting.
        QTest::newRow("with sound") << true << true << 2 << "Notification + Sound";
        QTest::newRow("without sound") << true << false << 1 << "Notification";
        QTest::newRow("off") << false << false << 0 << "None";
        QTest::newRow("off, sound on") << false << true << 0 << "None";
    }
    void presetNotificationFromTheSettings()
    {
        QFETCH(bool, notification);
        QFETCH(bool, sound);
        QFETCH(int, mode);
        QFETCH(QString, caption);
        TestApp t;
        setSettings(notification, sound, true);
        // The lead time of the last template start stays.
        t.set({{"notificationTime", 3}, {"template_time", 4}});
        t.record()->setActualRestoloValue("template_sound", QStringLiteral("Hero"));

        startPreset(0, 30, 2);

        // A preset start clears the template columns and template_sound and sets is_user_template
        // to false. It keeps notificationTime 3, which the lead menu shows as "20 min. before".
        QCOMPARE(recordState(t), QStringLiteral("type=2 hours=0 minutes=30 seconds=0 running_hours=0 running_minutes=30 "
                                                "running_seconds=0 hasNotification=%1 notificationTime=3 "
                                                "template_notification=0 template_time=0 isEnabled=true "
                                                "is_user_template=false template_sound=").arg(mode));
        QuorlinWindow* window = QuorlinWindow::existing();
        QVERIFY(window);
        QCOMPARE(window->NotificationMenu()->caption(), caption);
        QCOMPARE(window->NotifivationTimeMenu()->caption(), QStringLiteral("20 min. before"));
    }

    void userTemplateBringsItsOwnNotification_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("leadCaption");
        QTest::newRow("none") << 0 << 0 << "None" << "5 min. before";
        // The lead captions across these tests are: index 0 → 5, 2 → 15, 3 → 20 and 5 → 30 minutes
        // before.
        QTest::newRow("notification") << 1 << 2 << "Notification" << "15 min. before";
        QTest::newRow("with sound") << 2 << 5 << "Notification + Sound" << "30 min. before";
    }
    void userTemplateBringsItsOwnNotification()
    {
        QFETCH(int, mode);
        QFETCH(int, index);
        QFETCH(QString, caption);
        QFETCH(QString, leadCaption);
        TestApp t;
        // The preset settings play no part in a template start.
        setSettings(true, true, true);

        // A template start is type 3. The mode and index go into both the live and the template
        // columns, and the sound is kept as "Hero".
        Helper::StartQuorlinFromTemplate(1, 15, 3, true, QStringLiteral("Hero"), mode, index);

        QCOMPARE(recordState(t), QStringLiteral("type=3 hours=1 minutes=15 seconds=0 running_hours=1 running_minutes=15 "
                                                "running_seconds=0 hasNotification=%1 notificationTime=%2 "
                                                "template_notification=%1 template_time=%2 isEnabled=true "
                                                "is_user_template=true template_sound=Hero").arg(mode).arg(index));
        QuorlinWindow* window = QuorlinWindow::existing();
        QCOMPARE(window->NotificationMenu()->caption(), caption);
        QCOMPARE(window->NotifivationTimeMenu()->caption(), leadCaption);
    }

    void valuesOutsideThePopUpsLeaveTheirCaptions()
    {
        TestApp t;
        QuorlinWindow* window = QuorlinWindow::instance();
        window->NotificationMenu()->setCaption(QStringLiteral("before"));
        window->NotifivationTimeMenu()->setCaption(QStringLiteral("before too"));

        // Mode 7 and index 9 match no pop-up entry: they are stored as they are, and the captions
        // are left alone.
        Helper::StartQuorlinFromTemplate(0, 20, 1, true, QStringLiteral("Pop"), 7, 9);

        QCOMPARE(t.get("hasNotification"), 7);
        QCOMPARE(t.get("notificationTime"), 9);
        QCOMPARE(window->NotificationMenu()->caption(), QStringLiteral("before"));
        QCOMPARE(window->NotifivationTimeMenu()->caption(), QStringLiteral("before too"));
        // The countdown still runs in mode 2, the mode every started countdown shows in these
        // tests.
        QCOMPARE(t.timer()->Mode(), 2);
    }

    void windowShowsTheRunningCountdown()
    {
        TestApp t;
        startPreset(0, 30, 2);

        QCOMPARE(timerState(t.timer()), QStringLiteral("mode 2, 0:30:0"));
        QuorlinWindow* window = QuorlinWindow::existing();
        QVERIFY(window && window->isVisible());
        QVERIFY(window->userOpen);
        // The display refreshes each tick while the window is open.
        QVERIFY(t.timer()->refreshDisplay);
        // Without leading zeros until the fields lose the focus.
        QCOMPARE(window->hoursField()->Text(), QStringLiteral("0"));
        QCOMPARE(window->minutesField()->Text(), QStringLiteral("30"));
        QVERIFY(!window->hoursField()->isEnabled());
        QVERIFY(!window->minutesField()->isEnabled());
        QCOMPARE(window->TimeDisplay()->text(), QStringLiteral("00:30:00"));
        // The window's button caption starts with two spaces, unlike the status item's action.
        QCOMPARE(window->butActivateQuorlin()->Caption(), QStringLiteral("  Stop Restolo"));
        QVERIFY(window->butActivateQuorlin()->isEnabled());
        QCOMPARE(t.startStop()->text(), QStringLiteral("Stop Restolo"));
        QVERIFY(t.startStop()->isEnabled());
    }

    void withoutTheWindowSettingNoWindowIsLeft_data()
    {
        QTest::addColumn<bool>("openedByUser");
        QTest::newRow("none open") << false;
        QTest::newRow("opened by the user") << true;
    }
    void withoutTheWindowSettingNoWindowIsLeft()
    {
        QFETCH(bool, openedByUser);
        TestApp t;
        // With the window setting off, even a window the user opened is gone after the start.
        setSettings(false, false, false);
        if (openedByUser) {
            QuorlinWindow::instance()->userOpen = true;
            QuorlinWindow::instance()->Show();
        }

        startPreset(1, 5, 0);
        // Flushing destroys a window closed with a deferred delete, so that existing() returns
        // null.
        flushDeferredDeletes();

        QVERIFY(!QuorlinWindow::existing());
        QVERIFY(!t.timer()->refreshDisplay);
        // A type 0 preset also runs in mode 2.
        QCOMPARE(timerState(t.timer()), QStringLiteral("mode 2, 1:5:0"));
        QCOMPARE(t.startStop()->text(), QStringLiteral("Stop Restolo"));
        QVERIFY(t.startStop()->isEnabled());

        // The next opening shows the new countdown.
        QuorlinWindow* window = QuorlinWindow::instance();
        // A newly built window reads the running countdown. Its unfocused minutes field is
        // zero-padded to "05".
        QCOMPARE(window->TimeDisplay()->text(), QStringLiteral("01:05:00"));
        QCOMPARE(window->minutesField()->Text(), QStringLiteral("05"));
        QVERIFY(!window->hoursField()->isEnabled());
        QCOMPARE(window->butActivateQuorlin()->Caption(), QStringLiteral("  Stop Restolo"));
    }

    void aStartReplacesTheRunningCountdown()
    {
        TestApp t;
        startPreset(0, 10, 0);
        // The first countdown runs for 100 ticks before it is replaced.
        for (int i = 0; i < 100; ++i)
            t.timer()->Event_Action();

        startPreset(0, 30, 2);

        QCOMPARE(timerState(t.timer()), QStringLiteral("mode 2, 0:30:0"));
        QCOMPARE(t.get("running_minutes"), 30);
        // The old countdown would have ended 500 ticks later: it does nothing any more.
        for (int i = 0; i < 500; ++i)
            t.timer()->Event_Action();
        QVERIFY(m_logind->calls().isEmpty());
        // 30:00 less 500 ticks of one second is 1300 s, which is 21:40. The 10-minute countdown
        // would have ended at tick 600, yet logind saw no call.
        QCOMPARE(timerState(t.timer()), QStringLiteral("mode 2, 0:21:40"));
    }

    // The new countdown gets its whole first second: the engine's second starts again with it.
    void aStartDuringACountdownRestartsTheSecond()
    {
        TestApp t;
        startPreset(0, 10, 0);
        // The wait puts the start 600 ms into the first countdown's current second.
        QTest::qWait(600);
        // From before the start: what the start does after it restarted the second takes longer on a busy machine.
        QElapsedTimer clock;
        clock.start();
        startPreset(0, 30, 2);
        // The first tick of the new countdown comes a whole second after the start, so at least
        // 900 ms pass. A carried-over second would tick after about 400 ms.
        QTRY_VERIFY_WITH_TIMEOUT(timerState(t.timer()) != QStringLiteral("mode 2, 0:30:0"), 5000);
        QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(timerState(t.timer()), QStringLiteral("mode 2, 0:29:59"));
    }

    void anAllZeroTimeIsRefused_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("while stopped") << false;
        QTest::newRow("while a countdown runs") << true;
    }
    void anAllZeroTimeIsRefused()
    {
        QFETCH(bool, running);
        TestApp t;
        setSettings(true, true, true);
        if (running) {
            // A running countdown with its window closed and one tick already taken.
            startPreset(0, 10, 1);
            QuorlinWindow::existing()->Close();
            flushDeferredDeletes();
            t.timer()->Event_Action();
        }
        // Snapshots of the state before the refused start.
        const QString record = recordState(t);
        const QString timer = timerState(t.timer());
        const QString startStop = t.startStop()->text();

        // With zero hours and minutes, nothing changes: no record column, no timer, no caption, no
        // window, and the running state stays as it was.
        Helper::StartQuorlinFromTemplate(0, 0, 2, true, QStringLiteral("Tink"), 2, 1);

        QCOMPARE(recordState(t), record);
        QCOMPARE(timerState(t.timer()), timer);
        QCOMPARE(t.startStop()->text(), startStop);
        QVERIFY(!QuorlinWindow::existing());
        QCOMPARE(Helper::CheckIfQuorlinIsRunning(), running);
    }

    void checkIfQuorlinIsRunning()
    {
        TestApp t;
        QVERIFY(!Helper::CheckIfQuorlinIsRunning());
        startPreset(0, 1, 2);
        QVERIFY(Helper::CheckIfQuorlinIsRunning());
        // Mode 0 counts as not running.
        t.timer()->setMode(0);
        QVERIFY(!Helper::CheckIfQuorlinIsRunning());
        startPreset(0, 1, 2);
        // Sixty ticks end the one-minute countdown, which then no longer counts as running.
        for (int i = 0; i < 60; ++i)
            t.timer()->Event_Action();
        QVERIFY(!Helper::CheckIfQuorlinIsRunning());
        // The request goes out from a thread of its own.
        QTRY_COMPARE_WITH_TIMEOUT(m_logind->calls(QStringLiteral("Suspend")).size(), 1, int(kAtOnceMs));
    }

private:
    std::unique_ptr<DbusMock> m_logind;
};

// Gives the test private D-Bus buses, on which the logind mock is registered.
RESTOLO_TEST_MAIN_WITH_PRIVATE_BUSES(StarterTest)
#include "tst_starter.moc"

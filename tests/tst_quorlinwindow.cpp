/*
 * Tests the timer window against the record and timer held by TestApp: each test seeds record
 * columns with set(), opens the window through QuorlinWindow::instance(), then drives it with
 * mouse clicks, key clicks and menu actions. After each step it checks the widgets, the timer's
 * Mode(), the status menu's start/stop text and status title, and what get() reads back from the
 * record. Data-driven tests pair each function with a _data table whose rows give raw record
 * values beside the expected texts. Each test builds its own TestApp, so no window or record state
 * carries from one test to the next.
 */
#include "controls/PillButton.h"
#include "app/App.h"
#include "core/AppLang.h"
#include "core/ZOKARestoloClass.h"
#include "core/ZOKATimer.h"
#include "controls/AutoButton.h"
#include "controls/DisplayLabel.h"
#include "controls/GradiantCanvas.h"
#include "controls/MyTextField.h"
#include "mainwindow/QuorlinWindow.h"
#include "platform/StatusItem.h"
#include "support/TestApp.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QtTest>

class TestQuorlinWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensFilledFromRecord_data();
    void opensFilledFromRecord();
    void opensWithTimerState_data();
    void opensWithTimerState();
    void zeroRunningTimeDisablesStart();
    void accessorKeepsOneWindow();
    void closeClearsFlagsAndDefersDeletion();
    void closeButtonClosesAfterItsHandler();
    void startStopResume();
    void startRefusedWithoutTime();
    void reset_data();
    void reset();
    void fieldsEnableStartStop_data();
    void fieldsEnableStartStop();
    void tabChoosesAction_data();
    void tabChoosesAction();
    void notificationRows_data();
    void notificationRows();
    void leadTimeRows_data();
    void leadTimeRows();
    void startStopWithoutStatusMenu();
    void resumeContinuesFromTheStop();
};

// Rows map raw record values to shown texts. Hours and minutes are padded to two digits, and 100
// keeps its three. The action tab is type + 1 (type 2 gives tab 3). The lead caption is 5 × (index
// + 1) minutes (index 3 gives "20 min. before"). The last row's 7, 9 and 4 match no entry, so the
// captions, tab and label stay at their defaults.
void TestQuorlinWindow::opensFilledFromRecord_data()
{
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("notification");
    QTest::addColumn<int>("leadTime");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("hoursText");
    QTest::addColumn<QString>("minutesText");
    QTest::addColumn<QString>("notificationCaption");
    QTest::addColumn<QString>("leadCaption");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("typeLabel");

    QTest::newRow("zero and five") << 0 << 5 << 0 << 0 << 0 << "00" << "05" << "None" << "5 min. before" << 1
                                   << "Shutdown in:";
    QTest::newRow("sound, 20 min, sleep") << 7 << 30 << 2 << 3 << 2 << "07" << "30" << "Notification + Sound"
                                          << "20 min. before" << 3 << "Sleep Mode in:";
    QTest::newRow("hundred hours") << 100 << 0 << 1 << 5 << 3 << "100" << "00" << "Notification"
                                   << "30 min. before" << 4 << "Log Out in:";
    QTest::newRow("values outside the tables keep the defaults")
        << 12 << 59 << 7 << 9 << 4 << "12" << "59" << "None" << "5 min. before" << 1 << "Shutdown in:";
}

// The running time 1:2:3 is set apart from the duration fields. This shows that the display
// ("01:02:03") comes from the running columns, while the fields come from hours and minutes.
void TestQuorlinWindow::opensFilledFromRecord()
{
    QFETCH(int, hours);
    QFETCH(int, minutes);
    QFETCH(int, notification);
    QFETCH(int, leadTime);
    QFETCH(int, type);
    TestApp t;
    t.set({{"hours", hours}, {"minutes", minutes}, {"running_hours", 1}, {"running_minutes", 2},
           {"running_seconds", 3}, {"hasNotification", notification}, {"notificationTime", leadTime},
           {"type", type}});

    QuorlinWindow* w = QuorlinWindow::instance();
    QVERIFY(w->isVisible());
    QCOMPARE(w->userOpen, false);
    QTEST(w->hoursField()->Text(), "hoursText");
    QTEST(w->minutesField()->Text(), "minutesText");
    QCOMPARE(w->TimeDisplay()->text(), QStringLiteral("01:02:03"));
    QTEST(w->NotificationMenu()->caption(), "notificationCaption");
    QTEST(w->NotifivationTimeMenu()->caption(), "leadCaption");
    QTEST(w->GradiantCanvas1()->TabSelected, "tab");
    QTEST(w->TypeLabel()->text(), "typeLabel");
    // Opening the window switches the timer's display refresh on;
    // closeClearsFlagsAndDefersDeletion checks that closing switches it off.
    QVERIFY(t.timer()->refreshDisplay);
    // Filling the fields from the record never touches the remaining time.
    QCOMPARE(t.get("running_hours"), 1);
    QCOMPARE(t.get("running_minutes"), 2);
    QCOMPARE(t.get("running_seconds"), 3);
}

// Mode 0 is stopped and mode 2 is counting. A counting timer locks both fields and shows the stop
// caption. The button stays enabled in both rows because 7:13 of running time remains.
void TestQuorlinWindow::opensWithTimerState_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("fieldsEnabled");
    QTest::addColumn<QString>("caption");
    QTest::newRow("stopped") << 0 << true << AppLang::app_button_enable();
    QTest::newRow("counting") << 2 << false << AppLang::app_button_disable();
}

void TestQuorlinWindow::opensWithTimerState()
{
    QFETCH(int, mode);
    TestApp t;
    t.set({{"hours", 0}, {"minutes", 10}, {"running_minutes", 7}, {"running_seconds", 13}});
    t.timer()->setMode(mode);
    QuorlinWindow* w = QuorlinWindow::instance();
    QTEST(w->hoursField()->isEnabled(), "fieldsEnabled");
    QTEST(w->minutesField()->isEnabled(), "fieldsEnabled");
    QTEST(w->butActivateQuorlin()->Caption(), "caption");
    QVERIFY(w->butActivateQuorlin()->isEnabled());
    QCOMPARE(w->TimeDisplay()->text(), QStringLiteral("00:07:13"));
}

// Start is disabled by a remaining time of 0:00:00, even though the set duration (1:30) is not
// zero.
void TestQuorlinWindow::zeroRunningTimeDisablesStart()
{
    TestApp t;
    t.set({{"hours", 1}, {"minutes", 30}, {"running_hours", 0}, {"running_minutes", 0}, {"running_seconds", 0}});
    QuorlinWindow* w = QuorlinWindow::instance();
    QVERIFY(!w->butActivateQuorlin()->isEnabled());
    QCOMPARE(w->hoursField()->Text(), QStringLiteral("01"));
}

// existing() never creates a window; instance() creates one on the first call and returns that
// same pointer afterwards.
void TestQuorlinWindow::accessorKeepsOneWindow()
{
    TestApp t;
    QCOMPARE(QuorlinWindow::existing(), nullptr);
    QuorlinWindow* first = QuorlinWindow::instance();
    QCOMPARE(QuorlinWindow::instance(), first);
    QCOMPARE(QuorlinWindow::existing(), first);
}

// Close() detaches the window at once: existing() is null and the flags are cleared. The object
// itself lives until deferred deletions run, which the QPointer shows. A fresh instance() then
// switches the display refresh on again.
void TestQuorlinWindow::closeClearsFlagsAndDefersDeletion()
{
    TestApp t;
    t.set({{"running_minutes", 5}});
    QPointer<QuorlinWindow> w = QuorlinWindow::instance();
    w->userOpen = true;
    w->Close();
    QCOMPARE(QuorlinWindow::existing(), nullptr);
    QVERIFY(!w.isNull());
    QCOMPARE(w->userOpen, false);
    QCOMPARE(t.timer()->refreshDisplay, false);
    flushDeferredDeletes();
    QVERIFY(w.isNull());
    QuorlinWindow* again = QuorlinWindow::instance();
    QVERIFY(again);
    QVERIFY(t.timer()->refreshDisplay);
}

// The close button (AutoButton1) is clicked for real. Its MouseUp still fires exactly once, so the
// window is not deleted during the button's own handling. Both the window and the button vanish
// only after the deferred deletions are flushed.
void TestQuorlinWindow::closeButtonClosesAfterItsHandler()
{
    TestApp t;
    t.set({{"running_minutes", 5}});
    QPointer<QuorlinWindow> w = QuorlinWindow::instance();
    w->userOpen = true;
    QPointer<AutoButton> close = w->AutoButton1();
    int mouseUps = 0;
    connect(close, &AutoButton::MouseUp, [&mouseUps] { ++mouseUps; });
    QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(8, 8));
    // The button finished its own handling (MouseUp after Action) on a live object.
    QCOMPARE(mouseUps, 1);
    QCOMPARE(QuorlinWindow::existing(), nullptr);
    QCOMPARE(w->userOpen, false);
    QCOMPARE(t.timer()->refreshDisplay, false);
    flushDeferredDeletes();
    QVERIFY(w.isNull());
    QVERIFY(close.isNull());
}

namespace {
// Clicks the start/stop button with the left button at a fixed point in its coordinates.
void clickStartStop(QuorlinWindow* w)
{
    QTest::mouseClick(w->butActivateQuorlin(), Qt::LeftButton, {}, QPoint(60, 11));
}
} // namespace

// The caption decides the action: the stop caption stops, and anything else starts. Changing the
// record to 6:02 while counting stands in for ticks. Stopping keeps that remaining time and the
// set minutes (10), and it clears the status title.
void TestQuorlinWindow::startStopResume()
{
    TestApp t;
    t.set({{"hours", 0}, {"minutes", 10}, {"running_minutes", 7}, {"running_seconds", 13}});
    t.app->statusItem->setTitle(QStringLiteral(" 07:13"));
    QuorlinWindow* w = QuorlinWindow::instance();

    clickStartStop(w);
    QCOMPARE(w->butActivateQuorlin()->Caption(), AppLang::app_button_disable());
    QCOMPARE(t.startStop()->text(), AppLang::app_disable_text());
    QCOMPARE(t.timer()->Mode(), 2);
    QVERIFY(!w->hoursField()->isEnabled());
    QVERIFY(!w->minutesField()->isEnabled());
    // Starting writes nothing into the record.
    QCOMPARE(t.get("running_minutes"), 7);
    QCOMPARE(t.get("running_seconds"), 13);

    t.set({{"running_minutes", 6}, {"running_seconds", 2}});
    clickStartStop(w);
    QCOMPARE(w->butActivateQuorlin()->Caption(), AppLang::app_button_enable());
    QCOMPARE(t.startStop()->text(), AppLang::app_enable_text());
    QCOMPARE(t.timer()->Mode(), 0);
    QCOMPARE(t.app->statusItem->Title(), QString());
    QVERIFY(w->hoursField()->isEnabled());
    QVERIFY(w->minutesField()->isEnabled());
    // The remaining time is kept for the next start.
    QCOMPARE(t.get("running_minutes"), 6);
    QCOMPARE(t.get("running_seconds"), 2);
    QCOMPARE(t.get("minutes"), 10);

    // Any caption but the stop text (letter case ignored) starts.
    w->butActivateQuorlin()->setCaption(AppLang::app_button_disable().toUpper());
    clickStartStop(w);
    QCOMPARE(t.timer()->Mode(), 0);
    w->butActivateQuorlin()->setCaption(QStringLiteral("anything"));
    clickStartStop(w);
    QCOMPARE(t.timer()->Mode(), 2);
}

// The 0:00:00 remaining time disabled the button on opening, so it is re-enabled here to reach the
// handler. The seeded menu text and status title then show that a refused start changes nothing
// outside the window.
void TestQuorlinWindow::startRefusedWithoutTime()
{
    TestApp t;
    t.set({{"hours", 0}, {"minutes", 5}, {"running_hours", 0}, {"running_minutes", 0}, {"running_seconds", 0}});
    QuorlinWindow* w = QuorlinWindow::instance();
    // The opening disabled the button; the handler refuses as well when it is called.
    w->butActivateQuorlin()->setEnabled(true);
    t.startStop()->setText(QStringLiteral("as before"));
    t.app->statusItem->setTitle(QStringLiteral("title"));
    clickStartStop(w);
    QCOMPARE(w->butActivateQuorlin()->Caption(), AppLang::app_button_enable());
    QCOMPARE(t.timer()->Mode(), 0);
    QCOMPARE(t.startStop()->text(), QStringLiteral("as before"));
    QCOMPARE(t.app->statusItem->Title(), QStringLiteral("title"));
    QVERIFY(w->hoursField()->isEnabled());
}

// After a reset the remaining time equals the set duration with seconds at 0. The start controls
// are enabled only when that duration is not zero, as in the "both fields 0" row.
void TestQuorlinWindow::reset_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("hours");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("display");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("during a countdown") << 2 << "01" << "30" << "01:30:00" << true;
    QTest::newRow("stopped") << 0 << "00" << "05" << "00:05:00" << true;
    QTest::newRow("both fields 0") << 2 << "00" << "00" << "00:00:00" << false;
}

// Reset (AutoButton2) stops the timer in either mode. It copies hours and minutes into the running
// columns, for example 01:30 to 1:30:00, and it clears the status title.
void TestQuorlinWindow::reset()
{
    QFETCH(int, mode);
    QFETCH(QString, hours);
    QFETCH(QString, minutes);
    TestApp t;
    t.set({{"hours", hours.toInt()}, {"minutes", minutes.toInt()}, {"running_hours", 0}, {"running_minutes", 3},
           {"running_seconds", 21}});
    t.timer()->setMode(mode);
    t.app->statusItem->setTitle(QStringLiteral(" 03:21"));
    QuorlinWindow* w = QuorlinWindow::instance();
    QTest::mouseClick(w->AutoButton2(), Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(t.timer()->Mode(), 0);
    QCOMPARE(w->butActivateQuorlin()->Caption(), AppLang::app_button_enable());
    QCOMPARE(t.startStop()->text(), AppLang::app_enable_text());
    QCOMPARE(t.app->statusItem->Title(), QString());
    QVERIFY(w->hoursField()->isEnabled() && w->minutesField()->isEnabled());
    QTEST(w->TimeDisplay()->text(), "display");
    QCOMPARE(t.get("running_hours"), hours.toInt());
    QCOMPARE(t.get("running_minutes"), minutes.toInt());
    QCOMPARE(t.get("running_seconds"), 0);
    QTEST(w->butActivateQuorlin()->isEnabled(), "enabled");
    QTEST(t.startStop()->isEnabled(), "enabled");
    // The set duration and the fields' texts stay.
    QCOMPARE(w->hoursField()->Text(), hours);
    QCOMPARE(t.get("hours"), hours.toInt());
}

// The record's 4 running minutes make Start enabled on opening, so every row checks the state that
// typing leaves behind. In the first row only the hours field is typed, and the minutes field
// keeps its "00".
void TestQuorlinWindow::fieldsEnableStartStop_data()
{
    QTest::addColumn<QString>("hoursKeys");
    QTest::addColumn<QString>("minutesKeys");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("0 hours, 00 minutes") << "0" << "" << false;
    QTest::newRow("0 hours, 7 minutes") << "0" << "7" << true;
    QTest::newRow("2 hours, 0 minutes") << "2" << "0" << true;
    QTest::newRow("both typed 0") << "0" << "0" << false;
}

void TestQuorlinWindow::fieldsEnableStartStop()
{
    QFETCH(QString, hoursKeys);
    QFETCH(QString, minutesKeys);
    TestApp t;
    t.set({{"hours", 0}, {"minutes", 0}, {"running_minutes", 4}});
    QuorlinWindow* w = QuorlinWindow::instance();
    // Focusing the field and selecting all of it makes the typed keys replace its text instead of
    // appending to it.
    w->hoursField()->setFocus(Qt::TabFocusReason);
    w->hoursField()->selectAll();
    QTest::keyClicks(w->hoursField(), hoursKeys);
    if (!minutesKeys.isEmpty()) {
        w->minutesField()->selectAll();
        QTest::keyClicks(w->minutesField(), minutesKeys);
    }
    QTEST(w->butActivateQuorlin()->isEnabled(), "enabled");
    QTEST(t.startStop()->isEnabled(), "enabled");
}

void TestQuorlinWindow::tabChoosesAction_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("label");
    QTest::newRow("restart") << 2 << "Restart in:";
    QTest::newRow("sleep") << 3 << "Sleep Mode in:";
    QTest::newRow("log out") << 4 << "Log Out in:";
    QTest::newRow("shutdown") << 1 << "Shutdown in:";
}

// The seeded type always differs from the tab that will be clicked. Type 3 (tab 4) is used for tab
// 1, and type 0 (tab 1) for the others, so a selection that never moved would fail.
void TestQuorlinWindow::tabChoosesAction()
{
    QFETCH(int, tab);
    TestApp t;
    t.set({{"type", tab == 1 ? 3 : 0}, {"running_minutes", 9}});
    // Also while a countdown runs.
    t.timer()->setMode(2);
    QuorlinWindow* w = QuorlinWindow::instance();
    GradiantCanvas* bar = w->GradiantCanvas1();
    // Clicks 10 pixels past the start of the tab. tabStartPoints() is indexed from 0, while
    // TabSelected counts from 1.
    const int x = bar->tabStartPoints().at(tab - 1) + 10;
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(x, 11));
    QCOMPARE(bar->TabSelected, tab);
    QCOMPARE(t.get("type"), tab - 1);
    QTEST(w->TypeLabel()->text(), "label");
    // Choosing a tab while counting stores type = tab - 1 and leaves the countdown running (mode
    // 2).
    QCOMPARE(t.timer()->Mode(), 2);
}

namespace {
// Triggers the menu action whose text matches exactly, as a user's choice would. It records a test
// failure naming the row if no action has that text.
void choose(PillButton* pill, const QString& text)
{
    for (QAction* action : pill->menu()->actions()) {
        if (action->text() == text) {
            action->trigger();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no row ") + text));
}

// Lists the menu's rows in order, writing separators as "-" so that their positions are compared
// too.
QStringList rows(PillButton* pill)
{
    QStringList texts;
    for (QAction* action : pill->menu()->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}
} // namespace

void TestQuorlinWindow::notificationRows_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("mode");
    QTest::newRow("none") << "None" << 0;
    QTest::newRow("notification") << "Notification" << 1;
    QTest::newRow("notification and sound") << "Notification + Sound" << 2;
}

// The record is set to 9 just before the choice, so the stored mode can only come from the
// triggered row. The separator takes no index: None is 0, Notification is 1, and Notification +
// Sound is 2.
void TestQuorlinWindow::notificationRows()
{
    QFETCH(QString, row);
    TestApp t;
    t.set({{"hasNotification", 1}, {"running_minutes", 9}});
    QuorlinWindow* w = QuorlinWindow::instance();
    QCOMPARE(rows(w->NotificationMenu()), (QStringList{"None", "-", "Notification", "Notification + Sound"}));
    QVERIFY(w->NotificationMenu()->hasMenu());
    t.set({{"hasNotification", 9}});
    choose(w->NotificationMenu(), row);
    QTEST(t.get("hasNotification"), "mode");
    QCOMPARE(w->NotificationMenu()->caption(), row);
    // A caption set by code changes the text only.
    w->NotificationMenu()->setCaption(QStringLiteral("None"));
    QTEST(t.get("hasNotification"), "mode");
}

// Six rows, index 0 to 5, named 5 to 30 minutes in steps of 5.
void TestQuorlinWindow::leadTimeRows_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i <= 5; ++i)
        QTest::newRow(qPrintable(QStringLiteral("%1 minutes").arg(5 * (i + 1)))) << i;
}

void TestQuorlinWindow::leadTimeRows()
{
    QFETCH(int, index);
    TestApp t;
    // A stored lead time of 9 matches no row, so the caption falls back to the first row. Choosing
    // then stores the row's index, for example "15 min. before" stores 2.
    t.set({{"notificationTime", 9}, {"running_minutes", 9}});
    QuorlinWindow* w = QuorlinWindow::instance();
    QCOMPARE(w->NotifivationTimeMenu()->caption(), QStringLiteral("5 min. before"));
    QCOMPARE(rows(w->NotifivationTimeMenu()),
             (QStringList{"5 min. before", "10 min. before", "15 min. before", "20 min. before", "25 min. before",
                          "30 min. before"}));
    const QString text = QStringLiteral("%1 min. before").arg(5 * (index + 1));
    choose(w->NotifivationTimeMenu(), text);
    QCOMPARE(t.get("notificationTime"), index);
    QCOMPARE(w->NotifivationTimeMenu()->caption(), text);
}

void TestQuorlinWindow::startStopWithoutStatusMenu()
{
    // No status menu built: the window still starts, stops and resets.
    TestApp t;
    // Emptying the app's items leaves the window without a status menu. Start, stop and reset must
    // still work, and the reset still copies the 10 set minutes into the record.
    t.app->items.clear();
    t.set({{"hours", 0}, {"minutes", 10}, {"running_minutes", 10}});
    QuorlinWindow* w = QuorlinWindow::instance();
    clickStartStop(w);
    QCOMPARE(t.timer()->Mode(), 2);
    clickStartStop(w);
    QCOMPARE(t.timer()->Mode(), 0);
    QTest::mouseClick(w->AutoButton2(), Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(t.get("running_minutes"), 10);
}

// Two timer ticks take 10:00 to 9:58. After a stop and a start, one tick gives 9:57, not 9:59, so
// the start resumes from the remaining time and ignores the fields. The tick also writes 9 and 57
// into the record, and the final click stops the timer.
void TestQuorlinWindow::resumeContinuesFromTheStop()
{
    TestApp t;
    t.set({{"hours", 0}, {"minutes", 10}, {"running_minutes", 10}, {"running_seconds", 0}});
    QuorlinWindow* w = QuorlinWindow::instance();
    clickStartStop(w);
    t.timer()->Event_Action();
    t.timer()->Event_Action();
    QCOMPARE(w->TimeDisplay()->text(), QStringLiteral("00:09:58"));
    clickStartStop(w);
    QCOMPARE(t.timer()->Mode(), 0);
    // The fields still say 10 minutes; the start resumes from the remaining time.
    clickStartStop(w);
    t.timer()->Event_Action();
    QCOMPARE(w->TimeDisplay()->text(), QStringLiteral("00:09:57"));
    QCOMPARE(t.get("running_minutes"), 9);
    QCOMPARE(t.get("running_seconds"), 57);
    clickStartStop(w);
}

// Creates the application object that the widgets need and runs every private slot, along with
// each slot's data rows.
QTEST_MAIN(TestQuorlinWindow)
#include "tst_quorlinwindow.moc"

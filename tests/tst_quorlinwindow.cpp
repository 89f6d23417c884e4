#include "controls/PillButton.h"
#include "core/App.h"
#include "core/AppLang.h"
#include "core/ZOKARestoloClass.h"
#include "core/ZOKATimer.h"
#include "mainwindow/AutoButton.h"
#include "mainwindow/DisplayLabel.h"
#include "mainwindow/GradiantCanvas.h"
#include "mainwindow/MyTextField.h"
#include "mainwindow/QuorlinWindow.h"
#include "platform/StatusItem.h"
#include "support/TestApp.h"

#include <QAction>
#include <QLabel>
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
};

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
    QVERIFY(t.timer()->refreshDisplay);
    // Filling the fields from the record never touches the remaining time.
    QCOMPARE(t.get("running_hours"), 1);
    QCOMPARE(t.get("running_minutes"), 2);
    QCOMPARE(t.get("running_seconds"), 3);
}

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

void TestQuorlinWindow::zeroRunningTimeDisablesStart()
{
    TestApp t;
    t.set({{"hours", 1}, {"minutes", 30}, {"running_hours", 0}, {"running_minutes", 0}, {"running_seconds", 0}});
    QuorlinWindow* w = QuorlinWindow::instance();
    QVERIFY(!w->butActivateQuorlin()->isEnabled());
    QCOMPARE(w->hoursField()->Text(), QStringLiteral("01"));
}

void TestQuorlinWindow::accessorKeepsOneWindow()
{
    TestApp t;
    QCOMPARE(QuorlinWindow::existing(), nullptr);
    QuorlinWindow* first = QuorlinWindow::instance();
    QCOMPARE(QuorlinWindow::instance(), first);
    QCOMPARE(QuorlinWindow::existing(), first);
}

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

QTEST_MAIN(TestQuorlinWindow)
#include "tst_quorlinwindow.moc"

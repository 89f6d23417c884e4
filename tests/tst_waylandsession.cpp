// What changes in a Wayland session: no global hot key (its controls say so), no window positions
// (neither restored nor stored), and the timer window brought to the front through the compositor.
// The position and activation cases need Qt on a Wayland compositor: tests/run-tests.sh runs this
// program once more under weston's headless back end.
#include "app/App.h"
#include "core/Preferences.h"
#include "mainwindow/QuorlinWindow.h"
#include "preferences/PrefWindow.h"
#include "platform/WindowSystem.h"
#include "support/ScopedEnv.h"
#include "support/PrefSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QtTest>

class TestWaylandSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hotKeyControlsSayWhyTheyAreOff_data()
    {
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<bool>("available");
        QTest::newRow("X11 session") << QByteArray("x11") << true;
        QTest::newRow("Wayland session") << QByteArray("wayland") << false;
    }
    void hotKeyControlsSayWhyTheyAreOff()
    {
        QFETCH(QByteArray, sessionType);
        QFETCH(bool, available);
        if (WindowSystem::isWayland() && available)
            QSKIP("Qt itself runs on Wayland here");
        ScopedEnv session("XDG_SESSION_TYPE", QString::fromLatin1(sessionType));
        PrefSession prefs;
        PrefWindow* window = prefs.open();
        for (QWidget* control : std::initializer_list<QWidget*>{window->chkCommandKey, window->chkOptionKey,
                                                                window->chkControlKey, window->popKey}) {
            QCOMPARE(control->isEnabled(), available);
            QCOMPARE(control->toolTip().isEmpty(), available);
        }
    }

    // Opening the window on Wayland neither places it at the stored position nor stores one.
    void positionIsNeitherRestoredNorStored()
    {
        if (!WindowSystem::isWayland())
            QSKIP("needs Qt on a Wayland compositor");
        PrefSession session({{"pref_window_left", 140}, {"pref_window_top", 90}});
        PrefWindow* window = session.open();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTest::qWait(300);
        QCOMPARE(Preferences::prefData.value(QStringLiteral("pref_window_left")).toInt(), 140);
        QCOMPARE(Preferences::prefData.value(QStringLiteral("pref_window_top")).toInt(), 90);
        session.closeWindow();
        QCOMPARE(session.storedSettings().value(QStringLiteral("pref_window_left")).toInt(), 140);
        QCOMPARE(session.storedSettings().value(QStringLiteral("pref_window_top")).toInt(), 90);
    }

    // "Show Restolo" on an open, covered timer window shows the same window and asks for activation.
    void showingAnOpenTimerWindowAgain()
    {
        if (!WindowSystem::isWayland())
            QSKIP("needs Qt on a Wayland compositor");
        PrefSession session;
        QuorlinWindow::openForUser(false);
        QuorlinWindow* window = QuorlinWindow::existing();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        PrefWindow* cover = session.open();
        QVERIFY(QTest::qWaitForWindowExposed(cover));
        QuorlinWindow::openForUser(true);
        QCOMPARE(QuorlinWindow::existing(), window);
        QVERIFY(window->isVisible());
        QVERIFY(window->userOpen);
        QVERIFY(window->isModal());
    }
};

QTEST_MAIN(TestWaylandSession)
#include "tst_waylandsession.moc"

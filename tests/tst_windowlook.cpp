// The two picture-shaped windows on a real X server without a compositing manager: their shape, their
// picture and how the drawn controls look in each state. With RESTOLO_SCREENSHOT_DIR set, every state is
// also saved there as a PNG for a person to look at.
#include "platform/Picture.h"
#include "controls/PillButton.h"
#include "core/Pictures.h"
#include "core/ZOKATimer.h"
#include "controls/AutoButton.h"
#include "controls/GradiantCanvas.h"
#include "controls/MyTextField.h"
#include "mainwindow/NotificationWindow.h"
#include "mainwindow/QuorlinWindow.h"
#include "support/Screenshots.h"
#include "support/TestApp.h"
#include "support/TestDisplay.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QtTest>

namespace {
// Lets the X server map and paint the window.
void settle(QWidget* window)
{
    // Fails the calling test if the window is never exposed; the extra 150 ms gives the X server
    // time to finish painting before any grabScreen call.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTest::qWait(150);
}

// Sums the three channels, so the result runs from 0 for black to 765 for white; the notification
// test's threshold of 600 keeps only near-white pixels.
int brightness(QRgb rgb)
{
    return qRed(rgb) + qGreen(rgb) + qBlue(rgb);
}
} // namespace

// m_desktop is captured once, before any window opens, so pixels the masks leave uncovered can be
// compared with what the desktop showed there.
class TestWindowLook : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void mainWindowStates_data();
    void mainWindowStates();
    void popUpMenuAndFocusedField();
    void notificationWindow();

private:
    QImage m_desktop;
};

// Runs before every test: without the window pictures the size and pixel checks below would have
// nothing to compare against.
void TestWindowLook::initTestCase()
{
    QVERIFY2(main_window() && main_window_mask() && not_window() && not_window_mask(),
             "the window pictures must be in the resources folder");
    m_desktop = grabScreen(QGuiApplication::primaryScreen()->geometry());
}

// mode goes to ZOKATimer::setMode, type picks the tab, runningMinutes 0 must disable the start
// button, and press names the control held down for the shot (empty for none).
void TestWindowLook::mainWindowStates_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("runningMinutes");
    QTest::addColumn<QString>("press");
    QTest::newRow("stopped") << 0 << 0 << 10 << "";
    QTest::newRow("running") << 2 << 0 << 7 << "";
    QTest::newRow("restart tab") << 0 << 1 << 10 << "";
    QTest::newRow("sleep tab") << 0 << 2 << 10 << "";
    QTest::newRow("log out tab") << 0 << 3 << 10 << "";
    QTest::newRow("no time, start disabled") << 0 << 0 << 0 << "";
    QTest::newRow("start pressed") << 0 << 0 << 10 << "start";
    QTest::newRow("tab pressed") << 0 << 0 << 10 << "tab";
    QTest::newRow("close pressed") << 0 << 0 << 10 << "close";
}

void TestWindowLook::mainWindowStates()
{
    QFETCH(int, mode);
    QFETCH(int, type);
    QFETCH(int, runningMinutes);
    QFETCH(QString, press);
    TestApp t;
    // A nonzero mode also gets 42 running seconds, so the running row shows a countdown part-way
    // through a minute.
    t.set({{"hours", 0}, {"minutes", 10}, {"running_minutes", runningMinutes}, {"running_seconds", mode ? 42 : 0},
           {"type", type}, {"hasNotification", 2}, {"notificationTime", 1}});
    t.timer()->setMode(mode);
    QuorlinWindow* w = QuorlinWindow::instance();
    settle(w);
    // The window takes exactly the size of its picture.
    QCOMPARE(w->size(), QSize(main_window()->Width(), main_window()->Height()));

    QWidget* pressed = nullptr;
    QPoint at;
    // Each press point is in the pressed control's own coordinates.
    if (press == QLatin1String("start")) {
        pressed = w->butActivateQuorlin();
        at = QPoint(60, 11);
    } else if (press == QLatin1String("tab")) {
        pressed = w->GradiantCanvas1();
        at = QPoint(200, 11);
    } else if (press == QLatin1String("close")) {
        pressed = w->AutoButton1();
        at = QPoint(8, 8);
    }
    // pressedArea starts as the whole control in window coordinates; with no press it stays an
    // empty rectangle and is never read.
    QRect pressedArea = pressed ? QRect(pressed->mapTo(w, QPoint(0, 0)), pressed->size()) : QRect();
    if (pressed == w->GradiantCanvas1()) {
        // Only the pressed tab is drawn pressed.
        GradiantCanvas* bar = w->GradiantCanvas1();
        // Walks to the last tab whose start lies left of the press point: with starts 0, 90, 180
        // and x = 200 it stops at tab 2, and pressedArea shrinks to that tab's start and width.
        int tab = 0;
        while (tab + 1 < bar->tabCount() && bar->tabStartPoints().at(tab + 1) < at.x())
            ++tab;
        pressedArea.setLeft(pressedArea.left() + bar->tabStartPoints().at(tab));
        pressedArea.setWidth(bar->tabWidths().at(tab));
    }
    // The unpressed look is grabbed first, so the press can be measured against it pixel by pixel.
    const QImage before = grabScreen(w->geometry());
    if (pressed) {
        QTest::mousePress(pressed, Qt::LeftButton, {}, at);
        QTest::qWait(100);
    }
    const QImage shot = grabScreen(w->geometry());
    // The file name is the data tag with spaces turned into dashes, for example
    // "main-start-pressed".
    saveShot(shot, QStringLiteral("main-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    if (pressed)
        QTest::mouseRelease(pressed, Qt::LeftButton, {}, QPoint(-50, -50));

    // The mask hides the corners: the desktop shows there; inside, the window picture.
    const QPoint origin = w->geometry().topLeft();
    // Matching the desktop works only because no compositing manager is running: the grab shows
    // exactly what lies under the masked-off corners.
    QCOMPARE(shot.pixel(0, 0), m_desktop.pixel(origin));
    QCOMPARE(shot.pixel(shot.width() - 1, shot.height() - 1),
             m_desktop.pixel(origin + QPoint(shot.width() - 1, shot.height() - 1)));
    // Only RGB is compared, with alpha masked off; the point 345, 210 lies inside the rounded
    // shape near its lower right.
    QCOMPARE(shot.pixel(345, 210) & 0xffffff, main_window()->image.pixel(345, 210) & 0xffffff);

    if (pressed) {
        // The pressed control is drawn darker than at rest.
        long darker = 0, total = 0;
        // A 2-pixel inset skips the control's edges, and more than a quarter of the remaining
        // pixels must have become darker.
        for (int y = pressedArea.top() + 2; y < pressedArea.bottom() - 1; ++y) {
            for (int x = pressedArea.left() + 2; x < pressedArea.right() - 1; ++x) {
                ++total;
                if (brightness(shot.pixel(x, y)) < brightness(before.pixel(x, y)))
                    ++darker;
            }
        }
        QVERIFY2(darker > total / 4, qPrintable(QStringLiteral("%1 of %2 pixels darker").arg(darker).arg(total)));
    }
    // The start button is enabled exactly when there are running minutes.
    QCOMPARE(w->butActivateQuorlin()->isEnabled(), runningMinutes != 0);
}

void TestWindowLook::popUpMenuAndFocusedField()
{
    TestApp t;
    t.set({{"hours", 1}, {"minutes", 5}, {"running_hours", 1}, {"running_minutes", 5}});
    QuorlinWindow* w = QuorlinWindow::instance();
    w->Show();
    settle(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    // The keyboard starts in the hours field; Tab moves to the minutes field.
    QTRY_VERIFY(w->hoursField()->hasFocus());
    QTest::keyClick(w->hoursField(), Qt::Key_Tab);
    QVERIFY(w->minutesField()->hasFocus());
    QTest::keyClick(w->minutesField(), Qt::Key_Backtab);
    QVERIFY(w->hoursField()->hasFocus());
    // Coming back with Backtab selects the whole field, so hours 1 shows as the two-digit "01".
    QCOMPARE(w->hoursField()->selectedText(), QStringLiteral("01"));
    saveShot(grabScreen(w->geometry()), QStringLiteral("main-hours-focused"));

    PillButton* pill = w->NotificationMenu();
    QTest::mousePress(pill, Qt::LeftButton, {}, QPoint(40, 9));
    QTRY_VERIFY(pill->menu()->isVisible());
    QTest::qWait(150);
    // The rows open right under the pill.
    const QPoint pillBottom = pill->mapToGlobal(QPoint(0, pill->height()));
    // The menu's top-left corner must sit exactly at the pill's bottom-left corner on screen.
    QCOMPARE(pill->menu()->geometry().topLeft(), pillBottom);
    // The grab covers the window and the menu together, because the menu may reach beyond the
    // window.
    saveShot(grabScreen(w->geometry().united(pill->menu()->geometry())), QStringLiteral("main-notification-menu"));
    pill->menu()->hide();
}

void TestWindowLook::notificationWindow()
{
    TestApp t;
    NotificationWindow* n = NotificationWindow::instance();
    n->MessageLabel()->setText(QStringLiteral("Sleep Mode in:"));
    n->timeLabel()->setText(QStringLiteral("10 Minutes"));
    n->Show();
    settle(n);
    QCOMPARE(n->size(), QSize(not_window()->Width(), not_window()->Height()));
    const QImage shot = grabScreen(n->geometry());
    saveShot(shot, QStringLiteral("notification"));
    const QPoint origin = n->geometry().topLeft();
    QCOMPARE(shot.pixel(0, 0), m_desktop.pixel(origin));
    // The point 5, 90 lies inside the rounded shape, just past its left border.
    QCOMPARE(shot.pixel(5, 90) & 0xffffff, not_window()->image.pixel(5, 90) & 0xffffff);
    // The light text stands on the dark picture.
    long light = 0;
    // Rows 67 to 159 are the time line (its comments place the time from 67 to 160); more than 500
    // near-white pixels there show the light text was drawn on the dark background.
    for (int y = 67; y < 160; ++y) {
        for (int x = 20; x < 535; ++x)
            light += brightness(shot.pixel(x, y)) > 600 ? 1 : 0;
    }
    QVERIFY2(light > 500, qPrintable(QString::number(light)));
}

int main(int argc, char* argv[])
{
    // Without a test display the program prints SKIP and exits with 0, so it counts as passed, and
    // no QApplication is ever created.
    if (!useTestDisplay()) {
        std::printf("SKIP: no test display (RESTOLO_TEST_DISPLAY)\n");
        return 0;
    }
    QApplication application(argc, argv);
    TestWindowLook test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_windowlook.moc"

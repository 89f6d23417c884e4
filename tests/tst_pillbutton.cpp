// The pill button as push button and as pop-up.
#include "controls/PillButton.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

// Each slot builds its own PillButton, so no state carries over between tests; QSignalSpy counts
// the signals.
class TestPillButton : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pushButtonClicks_data();
    void pushButtonClicks();
    void popUpRaisesOnlyForAChosenRow();
    void captionIsOnlyShown();
    void drawsCaptionAndDisabledLook();
};

// The button is resized to 100 by 19. A release at y 40 is below its height and raises nothing,
// while a release anywhere inside counts, even far from the press.
void TestPillButton::pushButtonClicks_data()
{
    QTest::addColumn<QPoint>("pressAt");
    QTest::addColumn<QPoint>("releaseAt");
    QTest::addColumn<int>("actions");
    QTest::newRow("click inside") << QPoint(40, 9) << QPoint(40, 9) << 1;
    QTest::newRow("release outside") << QPoint(40, 9) << QPoint(40, 40) << 0;
    QTest::newRow("release elsewhere inside") << QPoint(10, 9) << QPoint(90, 9) << 1;
}

void TestPillButton::pushButtonClicks()
{
    QFETCH(QPoint, pressAt);
    QFETCH(QPoint, releaseAt);
    PillButton pill;
    pill.resize(100, 19);
    pill.setCaption(QStringLiteral("Check Now"));
    QSignalSpy action(&pill, &PillButton::ButtonAction);
    QSignalSpy menuAction(&pill, &PillButton::MenuAction);
    QTest::mousePress(&pill, Qt::LeftButton, {}, pressAt);
    // The move comes before the release, so the button sees the pointer where the release happens.
    QTest::mouseMove(&pill, releaseAt);
    QTest::mouseRelease(&pill, Qt::LeftButton, {}, releaseAt);
    QTEST(int(action.count()), "actions");
    // A button without a menu never raises MenuAction.
    QCOMPARE(menuAction.count(), 0);
}

void TestPillButton::popUpRaisesOnlyForAChosenRow()
{
    PillButton pill;
    pill.resize(189, 19);
    pill.setHasMenu(true);
    pill.setCaption(QStringLiteral("None"));
    pill.AddRow(QStringLiteral("None"), QIcon(), 0);
    pill.AddDivider();
    pill.AddRow(QStringLiteral("Notification"), QIcon(), 7);
    pill.show();
    QSignalSpy menuAction(&pill, &PillButton::MenuAction);
    QSignalSpy action(&pill, &PillButton::ButtonAction);

    QTest::mousePress(&pill, Qt::LeftButton, {}, QPoint(50, 9));
    // Polls, since the pop-up may only open once events are handled.
    QTRY_VERIFY(pill.menu()->isVisible());
    // Dismissed: nothing raised, caption as it was.
    pill.menu()->hide();
    QCOMPARE(menuAction.count(), 0);
    QCOMPARE(pill.caption(), QStringLiteral("None"));

    QTest::mousePress(&pill, Qt::LeftButton, {}, QPoint(50, 9));
    QTRY_VERIFY(pill.menu()->isVisible());
    // Rows and the divider keep the order they were added: None at 0, the divider at 1,
    // Notification at 2. The row raises MenuAction with its text and the value 7 given to AddRow.
    pill.menu()->actions().at(2)->trigger();
    QCOMPARE(menuAction.count(), 1);
    QCOMPARE(menuAction.at(0).at(0).toString(), QStringLiteral("Notification"));
    QCOMPARE(menuAction.at(0).at(1).toInt(), 7);
    QVERIFY(pill.menu()->actions().at(1)->isSeparator());
    QCOMPARE(action.count(), 0);
    // The owner decides the caption; choosing a row does not set it.
    QCOMPARE(pill.caption(), QStringLiteral("None"));
}

void TestPillButton::captionIsOnlyShown()
{
    PillButton pill;
    pill.setHasMenu(true);
    QSignalSpy menuAction(&pill, &PillButton::MenuAction);
    pill.setCaption(QStringLiteral("Notification"));
    QCOMPARE(pill.caption(), QStringLiteral("Notification"));
    QCOMPARE(menuAction.count(), 0);
}

void TestPillButton::drawsCaptionAndDisabledLook()
{
    PillButton pill;
    pill.resize(120, 19);
    pill.setCaption(QStringLiteral("WWWWWWWW"));
    // Grabs the button and returns its darkest pixel as red plus green plus blue, over x 10 to 109
    // and y 4 to 14, where the caption lies; 765 is pure white.
    const auto inkIn = [&pill] {
        const QImage image = pill.grab().toImage();
        int darkest = 255 * 3;
        for (int x = 10; x < 110; ++x)
            for (int y = 4; y < 15; ++y) {
                const QRgb p = image.pixel(x, y);
                darkest = qMin(darkest, qRed(p) + qGreen(p) + qBlue(p));
            }
        return darkest;
    };
    const int enabledInk = inkIn();
    // Enabled ink must sum below 288, an average of 96 per channel.
    QVERIFY(enabledInk < 3 * 0x60);
    pill.setEnabled(false);
    // Disabled, the darkest pixel must be lighter by more than 192 summed, 64 per channel on
    // average.
    QVERIFY(inkIn() > enabledInk + 3 * 0x40);
}

QTEST_MAIN(TestPillButton)
#include "tst_pillbutton.moc"

// The notification window: one at a time, its two lines, and closing itself six seconds after it opened.
#include "mainwindow/NotificationWindow.h"
#include "support/TestApp.h"
#include "support/TimeBounds.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QtTest>

class TestNotificationWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensWithItsLines();
    void closesSixSecondsAfterTheFirstNotice();
    void closingDefersDeletion();
};

void TestNotificationWindow::opensWithItsLines()
{
    TestApp t;
    QCOMPARE(NotificationWindow::existing(), nullptr);
    NotificationWindow* n = NotificationWindow::instance();
    QVERIFY(n->isVisible());
    // Window lists, switchers and screen readers show the program's name.
    QCOMPARE(n->windowTitle(), QStringLiteral("ZOKA Restolo"));
    QCOMPARE(NotificationWindow::instance(), n);
    QVERIFY(n->Timer1()->isActive());
    QVERIFY(n->Timer1()->isSingleShot());
    QCOMPARE(n->Timer1()->interval(), 6000);

    const struct {
        QLabel* label;
        QRect geometry;
        int size;
    } lines[] = {{n->MessageLabel(), QRect(20, 14, 515, 41), 25}, {n->timeLabel(), QRect(20, 67, 515, 93), 80}};
    for (const auto& line : lines) {
        QCOMPARE(line.label->geometry(), line.geometry);
        QCOMPARE(line.label->font().pixelSize(), line.size);
        QCOMPARE(line.label->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        QCOMPARE(line.label->palette().color(QPalette::WindowText).rgb() & 0xffffff, QRgb(0xf2f2f2));
    }
}

void TestNotificationWindow::closesSixSecondsAfterTheFirstNotice()
{
    TestApp t;
    QElapsedTimer clock;
    clock.start();
    NotificationWindow* first = NotificationWindow::instance();
    first->MessageLabel()->setText(QStringLiteral("Shutdown in:"));
    first->timeLabel()->setText(QStringLiteral("10 Minutes"));
    first->Show();

    QTest::qWait(2000);
    // A second notice reuses the open window and does not restart its six seconds.
    NotificationWindow* second = NotificationWindow::instance();
    QCOMPARE(second, first);
    second->MessageLabel()->setText(QStringLiteral("Sleep Mode in:"));
    second->timeLabel()->setText(QStringLiteral("5 Minutes"));
    second->Show();
    QCOMPARE(first->timeLabel()->text(), QStringLiteral("5 Minutes"));
    // At least two of the six seconds are gone, however late the loop turns.
    QVERIFY2(first->Timer1()->remainingTime() < NotificationWindow::kLifetimeMs - 1000,
             qPrintable(QString::number(first->Timer1()->remainingTime())));

    QTRY_VERIFY_WITH_TIMEOUT(NotificationWindow::existing() == nullptr, withRoom(NotificationWindow::kLifetimeMs));
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed >= 5990, qPrintable(QString::number(elapsed)));

    // The next notice opens a fresh window with a fresh period.
    NotificationWindow* third = NotificationWindow::instance();
    QVERIFY(third->Timer1()->isActive());
    QVERIFY(third->Timer1()->remainingTime() > NotificationWindow::kLifetimeMs / 2);
}

void TestNotificationWindow::closingDefersDeletion()
{
    TestApp t;
    QPointer<NotificationWindow> n = NotificationWindow::instance();
    n->Close();
    QCOMPARE(NotificationWindow::existing(), nullptr);
    QVERIFY(!n.isNull());
    QVERIFY(!n->Timer1()->isActive());
    flushDeferredDeletes();
    QVERIFY(n.isNull());
}

QTEST_MAIN(TestNotificationWindow)
#include "tst_notificationwindow.moc"

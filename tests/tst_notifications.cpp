/*
 * Tests the desktop notification path against a mock notification daemon on a private session bus.
 * It covers whether the service counts as present, and the exact arguments of the Notify call. It
 * also covers whether the app's growl registration follows the service, and how
 * Helper::ShowNotificationMessage picks between the service and the NotificationWindow. Each case
 * starts its own DbusMock. The daemon exists only while that object is in scope, so leaving a
 * block takes the service off the bus again.
 */
#include "app/App.h"
#include "core/Helper.h"
#include "core/Preferences.h"
#include "mainwindow/NotificationWindow.h"
#include "platform/NotificationService.h"
#include "support/DbusMock.h"
#include "support/TestApp.h"
#include "support/TimeBounds.h"

#include <QApplication>
#include <QDBusArgument>
#include <QLabel>
#include <QImage>
#include <QUrl>
#include <QtTest>

namespace {
// Notify's hints arrive as a marshalled a{sv}.
QVariantMap hintsOf(const DbusMock::Call& call)
{
    QVariantMap hints;
    // Argument 6 of Notify is the hints dictionary, which reaches the mock still marshalled.
    // Streaming the QDBusArgument into a QVariantMap unpacks it.
    call.arguments.at(6).value<QDBusArgument>() >> hints;
    return hints;
}
} // namespace

class NotificationsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noServiceOnTheBus()
    {
        // No daemon has been started on this private bus, so nothing answers and the check must
        // say no.
        QVERIFY(!NotificationService().isInstalled());
    }

    void runningServiceIsInstalled()
    {
        DbusMock daemon = DbusMock::fromTemplate(QStringLiteral("notification_daemon"));
        QVERIFY(daemon.isRunning());
        QVERIFY(NotificationService().isInstalled());
    }

    void serviceThatDoesNotAnswerIsNotInstalled()
    {
        DbusMock daemon = DbusMock::fromTemplate(QStringLiteral("notification_daemon"));
        // Swaps GetServerInformation for a version that sleeps two whole seconds past the answer
        // timeout before returning four strings. With a 3000 ms timeout, 3000 / 1000 + 2 gives a 5
        // second sleep.
        daemon.addMethod(QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetServerInformation"),
                         QString(), QStringLiteral("ssss"),
                         QStringLiteral("import time; time.sleep(%1); ret = ('a', 'b', 'c', 'd')")
                             .arg(NotificationService::kAnswerTimeoutMs / 1000 + 2));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!NotificationService().isInstalled());
        // isInstalled must give up at its own timeout rather than wait out the slow reply. The
        // bound is the timeout passed through withRoom.
        QVERIFY(clock.elapsed() < withRoom(NotificationService::kAnswerTimeoutMs));
    }

    void notifyCarriesTheNotification_data()
    {
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::newRow("sleep") << "Sleep Mode in:" << "10 Minutes";
        // Markup characters and an ampersand must reach the daemon unchanged as the body text.
        QTest::newRow("markup stays text") << "Log Out in:" << "<b>5</b> & more";
    }
    void notifyCarriesTheNotification()
    {
        QFETCH(QString, summary);
        QFETCH(QString, body);
        DbusMock daemon = DbusMock::fromTemplate(QStringLiteral("notification_daemon"));
        NotificationService().notify(QStringLiteral("ZOKA Restolo"), summary, body);

        const QList<DbusMock::Call> calls = daemon.calls(QStringLiteral("Notify"));
        QCOMPARE(calls.size(), 1);
        const QVariantList& args = calls.first().arguments;
        // Notify takes eight arguments: name, replaced id, icon, summary, body, actions, hints and
        // expiry.
        QCOMPARE(args.size(), 8);
        QCOMPARE(args.at(0).toString(), QStringLiteral("ZOKA Restolo"));
        QCOMPARE(args.at(1).toUInt(), 0u);   // a new notification, replacing none
        QCOMPARE(args.at(3).toString(), summary);
        QCOMPARE(args.at(4).toString(), body);
        QCOMPARE(args.at(5).toStringList(), QStringList());   // no buttons
        const QVariantMap hints = hintsOf(calls.first());
        QCOMPARE(hints.value("urgency").toInt(), 1);   // normal
        // -1 leaves the expiry to the daemon.
        QCOMPARE(args.at(7).toInt(), -1);   // the service's own expiry: not sticky
    }

    // The desktop shows and groups the program's notifications by their icon and menu entry.
    void programNotificationsCarryIconAndEntry()
    {
        TestApp t;
        DbusMock daemon = DbusMock::fromTemplate(QStringLiteral("notification_daemon"));
        // Registration creates growlItem, so it must come before notify is called on it.
        t.app->initGrowlFrameWork();
        t.app->growlItem->notify(QStringLiteral("ZOKA Restolo"), QStringLiteral("Shutdown in:"), QStringLiteral("5"));
        const QList<DbusMock::Call> calls = daemon.calls(QStringLiteral("Notify"));
        QCOMPARE(calls.size(), 1);
        // Argument 2 is the icon as a URL string. It must be a file URL to a readable 256 by 256
        // image.
        const QUrl icon(calls.first().arguments.at(2).toString());
        QVERIFY2(icon.isLocalFile(), qPrintable(icon.toString()));
        const QImage picture(icon.toLocalFile());
        QCOMPARE(picture.size(), QSize(256, 256));
        // The desktop-entry hint names the menu entry without its .desktop suffix.
        QCOMPARE(hintsOf(calls.first()).value("desktop-entry").toString(), QStringLiteral("zoka-restolo"));
    }

    void registrationFollowsTheService()
    {
        TestApp t;
        t.app->initGrowlFrameWork();
        // With no daemon, registration reports nothing installed but still creates growlItem.
        QVERIFY(!t.app->isGrowlInstalled);
        QVERIFY(t.app->growlItem);
        {
            DbusMock daemon = DbusMock::fromTemplate(QStringLiteral("notification_daemon"));
            // Each call to initGrowlFrameWork checks the bus again, so it now sees the daemon
            // started in this block.
            t.app->initGrowlFrameWork();
            QVERIFY(t.app->isGrowlInstalled);
        }
        // The daemon was destroyed at the end of the block, so this check finds no service.
        t.app->initGrowlFrameWork();
        QVERIFY(!t.app->isGrowlInstalled);
    }

    void showNotificationMessageChoosesTheWay_data()
    {
        QTest::addColumn<bool>("service");
        QTest::addColumn<bool>("growl");
        QTest::addColumn<bool>("throughService");
        // Only the row with both a service and the growl preference goes through the service;
        // every other row falls back to the window.
        QTest::newRow("service chosen") << true << true << true;
        QTest::newRow("service not chosen") << true << false << false;
        QTest::newRow("chosen, no service") << false << true << false;
        QTest::newRow("neither") << false << false << false;
    }
    void showNotificationMessageChoosesTheWay()
    {
        QFETCH(bool, service);
        QFETCH(bool, growl);
        QFETCH(bool, throughService);
        // The optional holds a daemon only for rows with a service. It is started before TestApp
        // so that initGrowlFrameWork can see it.
        std::optional<DbusMock> daemon;
        if (service)
            daemon.emplace(DbusMock::fromTemplate(QStringLiteral("notification_daemon")));
        TestApp t;
        t.app->initGrowlFrameWork();
        QCOMPARE(t.app->isGrowlInstalled, service);
        // The preference is set after registration, so only the ShowNotificationMessage call can
        // act on it.
        Preferences::prefData.insert(QStringLiteral("growl"), growl);

        Helper::ShowNotificationMessage(QStringLiteral("Restart in:"), QStringLiteral("15 Minutes"));

        NotificationWindow* window = NotificationWindow::existing();
        // A window exists exactly when the service was not used.
        QCOMPARE(window != nullptr, !throughService);
        if (window) {
            QCOMPARE(window->MessageLabel()->text(), QStringLiteral("Restart in:"));
            QCOMPARE(window->timeLabel()->text(), QStringLiteral("15 Minutes"));
            QVERIFY(window->isVisible());
        }
        // Notify calls can only be counted when a daemon exists. When one does, it must have
        // received one call if the service was used and none otherwise.
        if (daemon)
            QCOMPARE(daemon->calls(QStringLiteral("Notify")).size(), throughService ? 1 : 0);
    }
};

RESTOLO_TEST_MAIN_WITH_PRIVATE_BUSES(NotificationsTest)
#include "tst_notifications.moc"

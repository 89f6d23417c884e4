#include "core/Actions.h"
#include "support/DbusMock.h"
#include "support/TimeBounds.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QScopeGuard>
#include <QtTest>

namespace {
using Action = void (*)();

// Stands in for logind on the private system bus and keeps, per call, whether the caller allowed
// interactive authorisation (a flag of the message that the Python mock cannot see).
class LogindStandIn : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return QString(); }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        calls.append(message.member() + (message.isInteractiveAuthorizationAllowed() ? " interactive" : " quiet"));
        connection.send(message.createReply());
        return true;
    }
    QStringList calls;
};
}
Q_DECLARE_METATYPE(Action)

class ActionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_logind = DbusMock::logind();
        QVERIFY(m_logind->isRunning());
    }
    void init()
    {
        m_logind->clearCalls();
        qunsetenv("XDG_SESSION_ID");
    }
    void cleanupTestCase() { m_logind.reset(); }

    void powerActionsReachLogind_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("method");
        QTest::newRow("shut down") << Action(Actions::shutDownMac) << "PowerOff";
        QTest::newRow("restart") << Action(Actions::restartMac) << "Reboot";
        QTest::newRow("sleep") << Action(Actions::hibernateMac) << "Suspend";
    }
    void powerActionsReachLogind()
    {
        QFETCH(Action, action);
        QFETCH(QString, method);
        action();
        // The mock answers in order, so the request is recorded before this question is answered.
        const QList<DbusMock::Call> calls = m_logind->calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().method, method);
        // Interactive: polkit may ask the user instead of refusing outright.
        QCOMPARE(calls.first().arguments, QVariantList{true});
    }

    // One stand-in for all four actions: starting the mock again per case would cost seconds.
    void powerActionsAllowInteractiveAuthorisation()
    {
        m_logind->stop();
        LogindStandIn standIn;
        const QString name = QStringLiteral("logind stand-in");
        // The mock comes back for the next cases, also when a check below fails.
        const auto restore = qScopeGuard([this, &name] {
            {
                QDBusConnection bus(name);
                bus.unregisterService("org.freedesktop.login1");
                bus.unregisterObject("/org/freedesktop/login1");
            }
            QDBusConnection::disconnectFromBus(name);
            m_logind = DbusMock::logind();
        });
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, name);
        QVERIFY(bus.registerVirtualObject("/org/freedesktop/login1", &standIn));
        QVERIFY(bus.registerService("org.freedesktop.login1"));
        Actions::shutDownMac();
        Actions::restartMac();
        Actions::hibernateMac();
        Actions::LogOffUser();
        QTRY_COMPARE(standIn.calls, QStringList({"PowerOff interactive", "Reboot interactive", "Suspend interactive",
                                                 "TerminateSession interactive"}));
    }

    void twoActionsInARowAreTwoRequests()
    {
        Actions::hibernateMac();
        Actions::hibernateMac();
        QCOMPARE(m_logind->calls(QStringLiteral("Suspend")).size(), 2);
    }

    void logOutWithoutDesktopSessionEndsTheLogindSession_data()
    {
        QTest::addColumn<QByteArray>("sessionId");
        QTest::addColumn<QString>("expected");
        QTest::newRow("session known") << QByteArray("c7") << "c7";
        QTest::newRow("session unknown") << QByteArray() << "auto";
    }
    void logOutWithoutDesktopSessionEndsTheLogindSession()
    {
        QFETCH(QByteArray, sessionId);
        QFETCH(QString, expected);
        if (!sessionId.isEmpty())
            qputenv("XDG_SESSION_ID", sessionId);
        Actions::LogOffUser();
        const QList<DbusMock::Call> calls = m_logind->calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().method, QStringLiteral("TerminateSession"));
        QCOMPARE(calls.first().arguments, QVariantList{expected});
    }

    void logOutGoesThroughTheDesktopSessionManager_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QVariantList>("arguments");
        QTest::newRow("GNOME") << "org.gnome.SessionManager" << "/org/gnome/SessionManager" << "org.gnome.SessionManager"
                               << "Logout" << "u" << QVariantList{1u};
        QTest::newRow("KDE Plasma") << "org.kde.Shutdown" << "/Shutdown" << "org.kde.Shutdown" << "logout" << ""
                                    << QVariantList{};
        QTest::newRow("Xfce") << "org.xfce.SessionManager" << "/org/xfce/SessionManager" << "org.xfce.Session.Manager"
                              << "Logout" << "bb" << QVariantList{false, true};
    }
    void logOutGoesThroughTheDesktopSessionManager()
    {
        QFETCH(QString, service);
        QFETCH(QString, path);
        QFETCH(QString, interface);
        QFETCH(QString, method);
        QFETCH(QString, signature);
        QFETCH(QVariantList, arguments);
        DbusMock desktop(DbusMock::SessionBus, service, path, interface);
        QVERIFY(desktop.isRunning());
        desktop.addMethod(interface, method, signature, QString());

        Actions::LogOffUser();

        const QList<DbusMock::Call> calls = desktop.calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().method, method);
        QCOMPARE(calls.first().arguments, arguments);
        QVERIFY(m_logind->calls().isEmpty());
    }

    void actionsReturnAtOnceWithoutLogind()
    {
        m_logind->stop();
        QElapsedTimer clock;
        clock.start();
        Actions::shutDownMac();
        Actions::restartMac();
        Actions::hibernateMac();
        Actions::LogOffUser();
        QVERIFY2(clock.elapsed() < kAtOnceMs, qPrintable(QString::number(clock.elapsed())));
        m_logind = DbusMock::logind();
    }

private:
    std::unique_ptr<DbusMock> m_logind;
};

RESTOLO_TEST_MAIN_WITH_PRIVATE_BUSES(ActionsTest)
#include "tst_actions.moc"

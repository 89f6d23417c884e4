/*
 * Drives the power and log-out actions against D-Bus mocks on private buses, then checks what
 * reaches logind or the desktop session manager and what is written on standard error. One mock
 * logind is started for the whole run, and its call log is cleared before each test; tests that
 * stop or change it start a fresh one. Where the interactive-authorisation flag of a message
 * matters, StandInOnBus swaps the mock for an in-process LogindStandIn that records that flag and
 * can hold or refuse answers. The failure cases stop logind or the bus, or point the system bus
 * address elsewhere, then time the action and watch the event loop with LoopGaps.
 */
#include "core/Actions.h"
#include "platform/BusRequest.h"
#include "support/DbusMock.h"
#include "support/ScopedEnv.h"
#include "support/StderrCapture.h"
#include "support/TimeBounds.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QRegularExpression>
#include <QTimer>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QScopeGuard>
#include <QtTest>
#include <csignal>
#include <optional>

namespace {
using Action = void (*)();

// Stands in for logind on the private system bus and keeps, per call, whether the caller allowed
// interactive authorisation (a flag of the message that the Python mock cannot see). It may hold its
// answers, as logind does while polkit asks the user, and refuse the methods named.
class LogindStandIn : public QDBusVirtualObject {
public:
    // Returns no introspection data; only handleMessage matters to these tests.
    QString introspect(const QString&) const override { return QString(); }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Each call is recorded as its member name plus " interactive" or " quiet", e.g. "PowerOff
        // interactive", which is the form the tests sort and compare.
        calls.append(message.member() + (message.isInteractiveAuthorizationAllowed() ? " interactive" : " quiet"));
        // A member listed in refused gets an AccessDenied error reply. Any other member gets an
        // empty success reply.
        const QDBusMessage reply = refused.contains(message.member())
            ? message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("Access denied"))
            : message.createReply();
        // The reply goes out from a timer after holdMs. Even with holdMs at 0 it is sent on a
        // later turn of the event loop, not inside this handler. The connection is captured by
        // value so that the lambda has its own handle.
        QTimer::singleShot(holdMs, [connection, reply] { QDBusConnection(connection).send(reply); });
        // Returning true marks the message as handled.
        return true;
    }
    QStringList calls;
    QStringList refused;
    // The delay in milliseconds before every reply.
    int holdMs = 0;
};

// The stand-in on the bus in the mock's place for one test; the mock comes back after it.
class StandInOnBus {
public:
    explicit StandInOnBus(std::unique_ptr<DbusMock>& mock)
        : m_mock(mock)
    {
        m_mock->stop();
        m_bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, kName);
        registered = m_bus.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &standIn)
            && m_bus.registerService(QStringLiteral("org.freedesktop.login1"));
    }
    // Releases the name and the object, drops this object's handle to the connection before
    // disconnecting it by name, and starts a fresh mock through the caller's pointer, so the rest
    // of the test case finds logind running again.
    ~StandInOnBus()
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.login1"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        m_bus = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(kName);
        m_mock = DbusMock::logind();
    }
    LogindStandIn standIn;
    bool registered = false;

private:
    static inline const QString kName = QStringLiteral("logind stand-in");
    // A reference to the test's own pointer, because the destructor puts a new mock there. That
    // pointer must therefore outlive this object.
    std::unique_ptr<DbusMock>& m_mock;
    QDBusConnection m_bus{QString()};
};

// The lines on standard error that say an action did not happen.
QStringList failuresSaid(StderrCapture& capture)
{
    // Failure messages are found by "was not" or "were not", as in "The computer was not shut
    // down" and "You were not logged out". Any other output is ignored.
    static const QRegularExpression failure(QStringLiteral("(was|were) not"));
    // Reads everything captured so far, so each call sees the earlier lines again. That is why the
    // counts below cover the whole capture.
    return QString::fromLocal8Bit(capture.text()).split(QLatin1Char('\n')).filter(failure);
}

// The longest the window's thread went unanswering while it lives: a timer of 20 ms that should fire on time.
class LoopGaps {
public:
    // A 20 ms timer restarts the clock on each tick and keeps the largest interval seen. A loop
    // blocked for 500 ms shows up as an interval of about 500.
    LoopGaps()
    {
        m_clock.start();
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_ticker.start(20);
    }
    qint64 longest() const { return m_longest; }

private:
    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};
}
// Lets the function-pointer type travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(Action)

class ActionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_logind = DbusMock::logind();
        QVERIFY(m_logind->isRunning());
    }
    // Each test starts with an empty call log and no XDG_SESSION_ID, so the log-out test sees only
    // the session id it sets itself.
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
        // Sent from a connection of the request's own: it comes when it comes.
        QTRY_COMPARE(m_logind->calls().size(), 1);
        const QList<DbusMock::Call> calls = m_logind->calls();
        QCOMPARE(calls.first().method, method);
        // Interactive: polkit may ask the user instead of refusing outright.
        QCOMPARE(calls.first().arguments, QVariantList{true});
    }

    // One stand-in for all four actions: starting the mock again per case would cost seconds.
    void powerActionsAllowInteractiveAuthorisation()
    {
        StandInOnBus logind(m_logind);
        QVERIFY(logind.registered);
        Actions::shutDownMac();
        Actions::restartMac();
        Actions::hibernateMac();
        Actions::LogOffUser();
        // Each request has a connection of its own: they come in any order.
        QTRY_COMPARE(logind.standIn.calls.size(), 4);
        QStringList calls = logind.standIn.calls;
        // The list is sorted because the four requests arrive in no fixed order; the expected list
        // is written in sorted order.
        calls.sort();
        QCOMPARE(calls, QStringList({"PowerOff interactive", "Reboot interactive", "Suspend interactive",
                                     "TerminateSession interactive"}));
    }

    // An action that did not happen is said on standard error, naming it and the reason, within the
    // promised time, once, with the window's thread answering all along. One that happened says nothing.
    void whatTheSystemAnswersIsSaidWhenTheActionFails_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("said");
        // Each failure row gives the start of the expected message and is checked with contains,
        // so the "no bus" row can leave out the bus's own error text that follows the parenthesis.
        const QString notShutDown = QStringLiteral("The computer was not shut down: ");
        QTest::newRow("polkit refuses") << "refused" << notShutDown + "not authorised (Access denied).";
        QTest::newRow("logind is not running") << "no logind"
                                               << notShutDown + "the login manager (systemd-logind) is not running";
        QTest::newRow("logind hangs") << "logind stopped"
                                      << notShutDown + "the login manager (systemd-logind) does not answer";
        QTest::newRow("no system bus") << "no bus" << notShutDown + "no system bus could be reached (";
        QTest::newRow("the system bus hangs") << "bus stopped" << notShutDown + "the system bus does not answer.";
        // An empty expectation marks the case in which nothing may be written.
        QTest::newRow("logind carries it out") << "done" << QString();
    }
    void whatTheSystemAnswersIsSaidWhenTheActionFails()
    {
        QFETCH(QString, situation);
        QFETCH(QString, said);
        // The only row that uses this bus is "bus stopped", which points the system bus address at
        // it.
        StoppableBus ownBus;
        std::optional<ScopedEnv> systemBus;
        pid_t stoppedLogind = 0;
        // Resumes a logind that was stopped with SIGSTOP, even when a check below returns early,
        // so that later tests find it answering.
        const auto resume = qScopeGuard([&stoppedLogind] {
            if (stoppedLogind > 0)
                ::kill(stoppedLogind, SIGCONT);
        });
        if (situation == "refused") {
            // PowerOff is redefined to raise AccessDenied. Because of that, the mock is replaced
            // with a fresh one at the end of the test.
            m_logind->addMethod(QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"),
                                QStringLiteral("b"), QString(),
                                QStringLiteral("raise dbus.exceptions.DBusException('Access denied', "
                                               "name='org.freedesktop.DBus.Error.AccessDenied')"));
        } else if (situation == "no logind") {
            m_logind->stop();
        } else if (situation == "logind stopped") {
            // The process that owns the logind name, as reported by the bus daemon, is stopped:
            // its name stays on the bus, but calls to it get no answer.
            stoppedLogind = pid_t(QDBusConnection::systemBus().interface()->servicePid("org.freedesktop.login1").value());
            QVERIFY(stoppedLogind > 0);
            ::kill(stoppedLogind, SIGSTOP);
        } else if (situation == "no bus") {
            // Points the system bus address at a socket path named no-bus in the temporary
            // directory.
            systemBus.emplace("DBUS_SYSTEM_BUS_ADDRESS", QStringLiteral("unix:path=%1/no-bus").arg(QDir::tempPath()));
        } else if (situation == "bus stopped") {
            // The address is taken before the bus is stopped, so the action reaches a bus that
            // exists but does not answer.
            systemBus.emplace("DBUS_SYSTEM_BUS_ADDRESS", QString::fromLatin1(ownBus.address()));
            ownBus.stop();
        }
        // Capture and loop watching start before the action, so everything it writes and any block
        // it causes are seen.
        StderrCapture capture;
        LoopGaps gaps;
        QElapsedTimer clock;
        clock.start();
        Actions::shutDownMac();
        // The action itself must return within kAtOnceMs. On failure, the elapsed time is printed.
        QVERIFY2(clock.elapsed() < kAtOnceMs, qPrintable(QString::number(clock.elapsed())));
        if (said.isEmpty()) {
            // In the success row, the call must reach the mock before the bounds are waited out.
            QTRY_COMPARE(m_logind->calls(QStringLiteral("PowerOff")).size(), 1);
            // Past every bound of the request: the answer has come and nothing has been said.
            QTest::qWait(BusRequest::kConnectMs + BusRequest::kAnswerMs + BusRequest::kPingMs);
            QCOMPARE(failuresSaid(capture), QStringList());
        } else {
            // The first failure line must come within the promised time plus some room. One more
            // answer bound then passes, so a late second line would be counted too.
            QTRY_VERIFY_WITH_TIMEOUT(!failuresSaid(capture).isEmpty(), withRoom(kFailureSaidMs));
            QTest::qWait(BusRequest::kAnswerMs);
            const QStringList lines = failuresSaid(capture);
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().contains(said), qPrintable(lines.first()));
        }
        // Over the whole test, the window's thread must never have gone kLoopAnswersMs or longer
        // without the 20 ms timer firing.
        QVERIFY2(gaps.longest() < kLoopAnswersMs, qPrintable(QString::number(gaps.longest())));
        // These two rows left logind stopped or changed, so a fresh mock is started for the tests
        // that follow.
        if (situation == "no logind" || situation == "refused")
            m_logind = DbusMock::logind();
    }

    // While polkit asks the user, logind holds its answer and goes on answering: no failure, however
    // long; the answer, when it comes, is said only when it is a refusal.
    void aRequestWaitingForAuthorisationIsNoFailure()
    {
        StandInOnBus logind(m_logind);
        QVERIFY(logind.registered);
        // Both answers are held for 2 × (kAnswerMs + kPingMs). With kAnswerMs = A and kPingMs = P,
        // the wait below therefore ends A + 2P after the calls arrived, still before the answers.
        logind.standIn.holdMs = 2 * (BusRequest::kAnswerMs + BusRequest::kPingMs);
        logind.standIn.refused = QStringList{"Reboot"};
        StderrCapture capture;
        Actions::shutDownMac();
        Actions::restartMac();
        QTRY_COMPARE(logind.standIn.calls.size(), 2);
        // By this point the requests have gone unanswered for longer than one answer bound plus
        // one ping bound, and still nothing may have been said.
        QTest::qWait(logind.standIn.holdMs - BusRequest::kAnswerMs);
        QCOMPARE(failuresSaid(capture), QStringList());
        // Once the held answers arrive, only the refusal of Reboot is said; the success of
        // PowerOff says nothing.
        QTRY_COMPARE_WITH_TIMEOUT(failuresSaid(capture).size(), 1, withRoom(kFailureSaidMs));
        QVERIFY2(failuresSaid(capture).first().contains("The computer was not restarted: not authorised (Access denied)."),
                 qPrintable(failuresSaid(capture).first()));
        // After a further answer bound there must still be just one line, so the refusal is said
        // only once.
        QTest::qWait(BusRequest::kAnswerMs);
        QCOMPARE(failuresSaid(capture).size(), 1);
    }

    void twoActionsInARowAreTwoRequests()
    {
        Actions::hibernateMac();
        Actions::hibernateMac();
        // Two calls in a row must not be merged: both must reach logind as separate Suspend calls.
        QTRY_COMPARE(m_logind->calls(QStringLiteral("Suspend")).size(), 2);
    }

    void logOutWithoutDesktopSessionEndsTheLogindSession_data()
    {
        QTest::addColumn<QByteArray>("sessionId");
        QTest::addColumn<QString>("expected");
        QTest::newRow("session known") << QByteArray("c7") << "c7";
        // Without XDG_SESSION_ID, the session argument is "auto". With it, the argument is the id
        // as given, e.g. "c7".
        QTest::newRow("session unknown") << QByteArray() << "auto";
    }
    void logOutWithoutDesktopSessionEndsTheLogindSession()
    {
        QFETCH(QByteArray, sessionId);
        QFETCH(QString, expected);
        if (!sessionId.isEmpty())
            qputenv("XDG_SESSION_ID", sessionId);
        Actions::LogOffUser();
        QTRY_COMPARE(m_logind->calls().size(), 1);
        const QList<DbusMock::Call> calls = m_logind->calls();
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
        // Each session manager has its own name, path, method and arguments: one takes a single u
        // of 1, one takes no arguments, and one takes two booleans, false and true.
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
        // A mock session manager on the session bus. While it is present, log-out must go to it,
        // and logind must get no call.
        DbusMock desktop(DbusMock::SessionBus, service, path, interface);
        QVERIFY(desktop.isRunning());
        desktop.addMethod(interface, method, signature, QString());

        Actions::LogOffUser();

        QTRY_COMPARE(desktop.calls().size(), 1);
        const QList<DbusMock::Call> calls = desktop.calls();
        QCOMPARE(calls.first().method, method);
        QCOMPARE(calls.first().arguments, arguments);
        QVERIFY(m_logind->calls().isEmpty());
    }

    // The desktop's session manager refuses the log-out, or takes it and stops answering: said as well.
    void aLogOutTheSessionManagerDoesNotCarryOutIsSaid_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("said");
        QTest::newRow("refuses") << "raise dbus.exceptions.DBusException('Logout is not allowed now', "
                                    "name='org.gnome.SessionManager.NotInRunning')"
                                 << "You were not logged out: the session manager refused (Logout is not allowed now).";
        // The method blocks the mock for 8 seconds, standing in for a manager that took the call
        // and then stopped answering.
        QTest::newRow("stops answering") << "import time; time.sleep(8)"
                                         << "You were not logged out: the session manager does not answer.";
    }
    void aLogOutTheSessionManagerDoesNotCarryOutIsSaid()
    {
        QFETCH(QString, code);
        QFETCH(QString, said);
        DbusMock desktop(DbusMock::SessionBus, "org.gnome.SessionManager", "/org/gnome/SessionManager",
                         "org.gnome.SessionManager");
        QVERIFY(desktop.isRunning());
        desktop.addMethod("org.gnome.SessionManager", "Logout", "u", QString(), code);
        StderrCapture capture;
        Actions::LogOffUser();
        QTRY_VERIFY_WITH_TIMEOUT(!failuresSaid(capture).isEmpty(), withRoom(kFailureSaidMs));
        // The whole capture must be exactly this one line, with the program name in front.
        QCOMPARE(failuresSaid(capture), QStringList{"zoka-restolo: " + said});
        QVERIFY(m_logind->calls().isEmpty());
    }

    void actionsReturnAtOnceWithoutLogind()
    {
        // With logind stopped, every action, log-out included, must return within kAtOnceMs. The
        // mock is started again afterwards.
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
    // Owned here. StandInOnBus, and the tests that stop or change the mock, replace it through
    // this pointer.
    std::unique_ptr<DbusMock> m_logind;
};

RESTOLO_TEST_MAIN_WITH_PRIVATE_BUSES(ActionsTest)
#include "tst_actions.moc"

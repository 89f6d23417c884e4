#pragma once
#include <QDBusConnection>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtTest>
#include <memory>
#include <sys/types.h>

// A session and a system bus daemon of this test program's own, so that its fake services and the
// calls they record meet no other test running at the same time. Both daemons end with the program.
class PrivateBuses {
public:
    // Points DBUS_SESSION_BUS_ADDRESS and DBUS_SYSTEM_BUS_ADDRESS at the new daemons; must run before
    // anything in the process touches D-Bus.
    PrivateBuses();
    ~PrivateBuses();
    PrivateBuses(const PrivateBuses&) = delete;
    PrivateBuses& operator=(const PrivateBuses&) = delete;

private:
    pid_t m_session = 0;
    pid_t m_system = 0;
};

// A bus daemon of one test case's own, to point the program's system bus at and to stop (SIGSTOP)
// under it, as a daemon that hangs. Goes on again and ends with the case.
class StoppableBus {
public:
    StoppableBus();
    ~StoppableBus();
    StoppableBus(const StoppableBus&) = delete;
    StoppableBus& operator=(const StoppableBus&) = delete;

    QByteArray address() const { return m_address; }
    void stop();

private:
    pid_t m_pid = 0;
    QByteArray m_address;
};

// A test of core/ links no Qt Widgets and runs under a QCoreApplication.
#ifdef QT_WIDGETS_LIB
#include <QApplication>
#define RESTOLO_TEST_APPLICATION QApplication
#else
#include <QCoreApplication>
#define RESTOLO_TEST_APPLICATION QCoreApplication
#endif
// QTEST_MAIN with the program's own buses made first.
#define RESTOLO_TEST_MAIN_WITH_PRIVATE_BUSES(TestObject) \
    int main(int argc, char* argv[]) \
    { \
        PrivateBuses buses; \
        RESTOLO_TEST_APPLICATION app(argc, argv); \
        app.setAttribute(Qt::AA_Use96Dpi, true); \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    }

// A fake D-Bus service run by python3-dbusmock: from one of its templates, or a bare object whose
// methods the test adds. It records every call made to it.
class DbusMock {
public:
    enum Bus { SessionBus, SystemBus };
    struct Call {
        QString method;
        QVariantList arguments;
    };

    // template: "logind" or "notification_daemon" (service and object path are the template's).
    static DbusMock fromTemplate(const QString& templateName);
    // A fake logind on the system bus, for tests that keep one across their cases.
    static std::unique_ptr<DbusMock> logind();
    DbusMock(Bus bus, const QString& service, const QString& path, const QString& interface);
    DbusMock(DbusMock&&) = default;
    ~DbusMock();

    // False when the service did not come up on its bus.
    bool isRunning() const;
    // Ends the service and waits until its name has left the bus.
    void stop();

    // Adds or replaces a method; code is the mock's Python body ("ret = ..." or "raise ...").
    void addMethod(const QString& interface, const QString& name, const QString& inSignature,
                   const QString& outSignature, const QString& code = QString());
    QList<Call> calls() const;
    // The recorded calls of one method.
    QList<Call> calls(const QString& method) const;
    void clearCalls();

    QDBusConnection connection() const;

private:
    DbusMock(Bus bus, const QString& service, const QString& path, const QStringList& arguments);
    QDBusMessage mockCall(const QString& method, const QVariantList& arguments) const;

    Bus m_bus;
    QString m_service;
    QString m_path;
    std::unique_ptr<QProcess> m_process;
};

/*
 * Runs throwaway D-Bus daemons and python-dbusmock services for tests. startBusDaemon forks a
 * dbus-daemon that gets SIGTERM when this process dies and reads back the address it prints.
 * PrivateBuses starts a session and a system daemon and points DBUS_SESSION_BUS_ADDRESS and
 * DBUS_SYSTEM_BUS_ADDRESS at them, so it must exist before any mock or bus connection is made.
 * DbusMock starts dbusmock on one of those buses, waits for its name, and drives it through the
 * org.freedesktop.DBus.Mock interface to add methods and read or clear its call log.
 */
#include "support/DbusMock.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

// Starts a dbus-daemon that dies with this process; returns its pid and sets address.
pid_t startBusDaemon(QByteArray* address)
{
    // The daemon writes its address into this pipe. A failed pipe returns pid 0, which endDaemon
    // ignores.
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    const pid_t pid = fork();
    if (pid == 0) {
        // Runs in the child: the daemon gets SIGTERM when the thread that forked it ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        // Its start-up complaints (fd limits and the like) are no test's business.
        if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0)
            dup2(quiet, STDERR_FILENO);
        // The daemon inherits the write end across exec and prints its address there, followed by
        // a newline.
        const std::string printAddress = "--print-address=" + std::to_string(fds[1]);
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", printAddress.c_str(),
               static_cast<char*>(nullptr));
        // Reached only if exec fails. The write end then closes, so the parent reads EOF and
        // leaves the address empty.
        _exit(127);
    }
    // The parent must drop its own write end, or the read below would never see EOF if the child
    // dies without printing.
    close(fds[1]);
    char c;
    // Reads one byte at a time, up to the newline that ends the address. The newline is not kept.
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        address->append(c);
    close(fds[0]);
    return pid;
}

void endDaemon(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // Reaps the daemon so it does not linger as a zombie.
    waitpid(pid, nullptr, 0);
}

// One entry of the mock's call log, (timestamp, method, arguments).
DbusMock::Call readCall(const QDBusArgument& log)
{
    DbusMock::Call call;
    quint64 timestamp = 0;
    log.beginStructure();
    log >> timestamp >> call.method >> call.arguments;
    log.endStructure();
    return call;
}
} // namespace

PrivateBuses::PrivateBuses()
{
    QByteArray session, system;
    m_session = startBusDaemon(&session);
    m_system = startBusDaemon(&system);
    qputenv("DBUS_SESSION_BUS_ADDRESS", session);
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", system);
}

PrivateBuses::~PrivateBuses()
{
    endDaemon(m_session);
    endDaemon(m_system);
}

StoppableBus::StoppableBus()
{
    m_pid = startBusDaemon(&m_address);
}

StoppableBus::~StoppableBus()
{
    // A daemon frozen by stop() holds SIGTERM pending, so endDaemon's waitpid would block. SIGCONT
    // lets it act on the signal.
    if (m_pid > 0)
        kill(m_pid, SIGCONT);
    endDaemon(m_pid);
}

void StoppableBus::stop()
{
    // The frozen daemon keeps its socket open but answers nothing, so clients block until their
    // calls time out.
    kill(m_pid, SIGSTOP);
}

DbusMock DbusMock::fromTemplate(const QString& templateName)
{
    // Only the logind template lives on the system bus. Every other template is taken to be the
    // notifications service on the session bus.
    if (templateName == QLatin1String("logind"))
        return DbusMock(SystemBus, QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                        QStringList{QStringLiteral("--template"), templateName});
    return DbusMock(SessionBus, QStringLiteral("org.freedesktop.Notifications"),
                    QStringLiteral("/org/freedesktop/Notifications"), QStringList{QStringLiteral("--template"), templateName});
}

std::unique_ptr<DbusMock> DbusMock::logind()
{
    return std::make_unique<DbusMock>(fromTemplate(QStringLiteral("logind")));
}

DbusMock::DbusMock(Bus bus, const QString& service, const QString& path, const QString& interface)
    : DbusMock(bus, service, path, QStringList{service, path, interface})
{
}

DbusMock::DbusMock(Bus bus, const QString& service, const QString& path, const QStringList& arguments)
    : m_bus(bus)
    , m_service(service)
    , m_path(path)
    , m_process(std::make_unique<QProcess>())
{
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Runs in the child before exec, so the mock dies along with the test process.
    m_process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process->start(QStringLiteral("/usr/bin/python3"),
                     QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock"),
                                 bus == SystemBus ? QStringLiteral("--system") : QStringLiteral("--session")}
                         + arguments);
    // Waits up to 15 s for the name to appear, or for the process to exit. The result is dropped;
    // isRunning reports the outcome.
    QDBusConnectionInterface* daemon = connection().interface();
    (void)QTest::qWaitFor([&] { return daemon->isServiceRegistered(m_service) || m_process->state() == QProcess::NotRunning; },
                    15000);
}

DbusMock::~DbusMock()
{
    // stop() dereferences m_process, so it is skipped when there is no process.
    if (m_process)
        stop();
}

QDBusConnection DbusMock::connection() const
{
    return m_bus == SystemBus ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
}

bool DbusMock::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running && connection().interface()->isServiceRegistered(m_service);
}

void DbusMock::stop()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        // Sends SIGTERM first and allows 5 s, then SIGKILL with another 5 s.
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    // Waits for the name to leave the bus, so a following mock can claim it.
    QDBusConnectionInterface* daemon = connection().interface();
    (void)QTest::qWaitFor([&] { return !daemon->isServiceRegistered(m_service); }, 5000);
}

QDBusMessage DbusMock::mockCall(const QString& method, const QVariantList& arguments) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, m_path, kMockInterface, method);
    call.setArguments(arguments);
    return connection().call(call);
}

void DbusMock::addMethod(const QString& interface, const QString& name, const QString& inSignature,
                         const QString& outSignature, const QString& code)
{
    mockCall(QStringLiteral("AddMethod"), {interface, name, inSignature, outSignature, code});
}

QList<DbusMock::Call> DbusMock::calls() const
{
    QList<Call> result;
    const QDBusMessage reply = mockCall(QStringLiteral("GetCalls"), {});
    // An error reply or a reply with no arguments gives an empty log.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return result;
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd())
        result << readCall(list);
    list.endArray();
    return result;
}

QList<DbusMock::Call> DbusMock::calls(const QString& method) const
{
    QList<Call> result;
    // Fetches the whole log over the bus on each call and filters it here.
    for (const Call& call : calls()) {
        if (call.method == method)
            result << call;
    }
    return result;
}

void DbusMock::clearCalls()
{
    mockCall(QStringLiteral("ClearCalls"), {});
}

#include "platform/UnixSignals.h"
#include "platform/QuitGuard.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_fds[2] = {-1, -1};
// The signals the parent set to ignore, as found at the first install (the launcher leaves them so).
sigset_t g_ignoredByParent;
bool g_parentAsked = false;

bool ignoredByParent(int number)
{
    if (!g_parentAsked) {
        g_parentAsked = true;
        sigemptyset(&g_ignoredByParent);
        for (int each : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction inherited = {};
            if (::sigaction(each, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
                sigaddset(&g_ignoredByParent, each);
        }
    }
    return sigismember(&g_ignoredByParent, number) == 1;
}
} // namespace

void UnixSignals::install()
{
    if (g_fds[0] >= 0)
        return;
    int sockets[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return;
    install(sockets);
}

void UnixSignals::install(const int sockets[2])
{
    if (g_fds[0] >= 0 || sockets[0] < 0 || sockets[1] < 0) {
        install();
        return;
    }
    g_fds[0] = sockets[0];
    g_fds[1] = sockets[1];
    // A burst larger than the socket holds is dropped, never waited for inside the handler: one byte
    // already asks to quit.
    ::fcntl(g_fds[0], F_SETFL, ::fcntl(g_fds[0], F_GETFL) | O_NONBLOCK);
    struct sigaction action = {};
    action.sa_handler = &UnixSignals::handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // One the parent set to ignore (SIGHUP under nohup, SIGINT in a background job) stays ignored.
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        if (!ignoredByParent(number))
            sigaction(number, &action, nullptr);
}

bool UnixSignals::received()
{
    char byte = 0;
    return g_fds[1] >= 0 && ::recv(g_fds[1], &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
}

UnixSignals::UnixSignals(QObject* parent)
    : QObject(parent)
{
    install();
    if (g_fds[1] < 0)
        return;
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignals::readSignal);
}

UnixSignals::~UnixSignals()
{
    // Gone only on the way out, after the record is saved: a signal still arriving then must not end the
    // process with the signal's status, and the quit guard sees that it came, should the way out wait.
    struct sigaction action = {};
    action.sa_handler = &UnixSignals::lateHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        if (!ignoredByParent(number))
            sigaction(number, &action, nullptr);
    for (int& fd : g_fds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void UnixSignals::handler(int signalNumber)
{
    // Only async-signal-safe work here: hand the number to the event loop, and leave errno as the
    // interrupted code had it.
    const int savedErrno = errno;
    const char byte = char(signalNumber);
    [[maybe_unused]] auto written = ::write(g_fds[0], &byte, 1);
    QuitGuard::signalArrived();
    errno = savedErrno;
}

void UnixSignals::lateHandler(int)
{
    const int savedErrno = errno;
    QuitGuard::signalArrived();
    errno = savedErrno;
}

void UnixSignals::readSignal()
{
    char byte = 0;
    if (::read(g_fds[1], &byte, 1) == 1)
        Q_EMIT terminationRequested(int(byte));
}

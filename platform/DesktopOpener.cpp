#include "platform/DesktopOpener.h"
#include "platform/ErrorOutput.h"

#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace DesktopOpener {

namespace {
QHash<QString, Handler> g_handlers;
constexpr char kOpener[] = "xdg-open";

// In the child, between fork and exec: system calls only. Closes every descriptor above 2 but keep.
void closeAllAbove2Except(int keep)
{
    if ((keep == 3 || ::close_range(3, unsigned(keep) - 1, 0) == 0) && ::close_range(unsigned(keep) + 1, UINT_MAX, 0) == 0)
        return;
    // A kernel older than close_range (5.9).
    rlimit limit = {};
    const int highest = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        ? int(qMin<rlim_t>(limit.rlim_cur, 1 << 20)) : 65536;
    for (int fd = 3; fd < highest; ++fd)
        if (fd != keep)
            ::close(fd);
}

template <typename Call>
auto retried(Call call)
{
    decltype(call()) result;
    do
        result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

// Back to what a program started from a clean shell has: every disposition the default, nothing
// blocked. In the child, before exec: system calls only.
void resetSignals()
{
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int number = 1; number < NSIG; ++number)
        if (number != SIGKILL && number != SIGSTOP)
            ::sigaction(number, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Hands the errno of a failed step to the parent, and ends this child.
[[noreturn]] void reportAndLeave(int fd, int error)
{
    [[maybe_unused]] auto written = ::write(fd, &error, sizeof error);
    ::_exit(127);
}

// 0 when program runs, else the errno of the step that failed.
int start(const QString& program, const QStringList& arguments)
{
    const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return ENOENT;
    // All the child needs is made here: between fork and exec nothing may allocate.
    std::vector<QByteArray> words{QFile::encodeName(path)};
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // The outcome comes through a pipe that the program's exec closes: nothing read means it runs. It
    // does not depend on waitpid, which a parent's ignored SIGCHLD turns into ECHILD.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return errno;
    // No handler of ours may run in a child before its dispositions are reset: it would write to the
    // signal pipe the program shares with it.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t middle = ::fork();
    if (middle == 0) {
        // A child of the child runs the program, in a session of its own: nothing waits for it and it
        // leaves no zombie behind.
        ::setsid();
        const pid_t runner = ::fork();
        if (runner == 0) {
            closeAllAbove2Except(report[1]);
            resetSignals();
            ::execv(argv[0], argv.data());
            reportAndLeave(report[1], errno);
        }
        if (runner < 0)
            reportAndLeave(report[1], errno);
        ::_exit(0);
    }
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(report[1]);
    int error = 0;
    if (middle > 0) {
        // With SIGCHLD ignored the middle child is reaped by the system: ECHILD, and the pipe tells.
        retried([&] { return ::waitpid(middle, nullptr, 0); });
        if (retried([&] { return ::read(report[0], &error, sizeof error); }) <= 0)
            error = 0;
    } else {
        error = forkError;
    }
    ::close(report[0]);
    return error;
}
} // namespace

bool startDetached(const QString& program, const QStringList& arguments, int* error)
{
    const int failure = start(program, arguments);
    if (error)
        *error = failure;
    return failure == 0;
}

bool open(const QUrl& url, int* error)
{
    if (const auto handler = g_handlers.constFind(url.scheme()); handler != g_handlers.constEnd()) {
        // A stand-in that refuses says no more than that.
        const bool opened = (*handler)(url);
        if (error)
            *error = opened ? 0 : EPERM;
        return opened;
    }
    if (!url.isValid()) {
        if (error)
            *error = EINVAL;
        return false;
    }
    return startDetached(QString::fromLatin1(kOpener),
                         {url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)}, error);
}

QString cause(int error)
{
    QString text = QStringLiteral("%1 could not be started: %2").arg(QLatin1String(kOpener), QString::fromLocal8Bit(std::strerror(error)));
    if (error == ENOENT)
        text += QStringLiteral(" (is it installed and on PATH?)");
    return text;
}

bool openOrSay(const QUrl& url)
{
    int error = 0;
    if (open(url, &error))
        return true;
    ErrorOutput::say(QStringLiteral("cannot open %1: %2").arg(url.toDisplayString(), cause(error)));
    return false;
}

void setHandler(const QString& scheme, Handler handler)
{
    if (handler)
        g_handlers.insert(scheme, std::move(handler));
    else
        g_handlers.remove(scheme);
}

} // namespace DesktopOpener

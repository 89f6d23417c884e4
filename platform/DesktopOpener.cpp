#include "platform/DesktopOpener.h"

#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace DesktopOpener {

namespace {
QHash<QString, Handler> g_handlers;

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
} // namespace

bool startDetached(const QString& program, const QStringList& arguments)
{
    const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return false;
    // All the child needs is made here: between fork and exec nothing may allocate.
    std::vector<QByteArray> words{QFile::encodeName(path)};
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // The program's start is reported through a pipe that its exec closes: nothing read means it runs.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t middle = ::fork();
    if (middle == 0) {
        // A child of the child runs the program, in a session of its own: nothing waits for it and it
        // leaves no zombie behind.
        ::setsid();
        const pid_t runner = ::fork();
        if (runner == 0) {
            closeAllAbove2Except(report[1]);
            ::execv(argv[0], argv.data());
            const int error = errno;
            [[maybe_unused]] auto written = ::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        ::_exit(runner < 0 ? 1 : 0);
    }
    ::close(report[1]);
    int status = -1;
    if (middle > 0)
        retried([&] { return ::waitpid(middle, &status, 0); });
    int error = 0;
    const ssize_t failed = middle > 0 ? retried([&] { return ::read(report[0], &error, sizeof error); }) : -1;
    ::close(report[0]);
    return middle > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && failed == 0;
}

bool open(const QUrl& url)
{
    if (const auto handler = g_handlers.constFind(url.scheme()); handler != g_handlers.constEnd())
        return (*handler)(url);
    if (!url.isValid())
        return false;
    return startDetached(QStringLiteral("xdg-open"),
                         {url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
}

void setHandler(const QString& scheme, Handler handler)
{
    if (handler)
        g_handlers.insert(scheme, std::move(handler));
    else
        g_handlers.remove(scheme);
}

} // namespace DesktopOpener

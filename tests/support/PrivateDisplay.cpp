#include "support/PrivateDisplay.h"

#include <QByteArray>
#include <QtGlobal>
#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
// How long a server may take to name its display on a crowded machine.
constexpr int kStartMs = 20000;
} // namespace

PrivateDisplay::PrivateDisplay()
{
    // A server that ends before it names its display (several tests starting servers at once) is
    // started again, up to three times.
    for (int attempt = 0; attempt < 3 && !start(); ++attempt) {
    }
    if (!ready())
        qWarning("PrivateDisplay: Xvfb did not start");
}

PrivateDisplay::~PrivateDisplay()
{
    stop();
}

bool PrivateDisplay::start()
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    // The server inherits the writing end only.
    fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);
    const QByteArray writeFd = QByteArray::number(pipeFds[1]);
    // -displayfd: the server picks a free display and writes its number there once it is ready.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* const argv[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), const_cast<char*>(writeFd.constData()),
                          const_cast<char*>("-screen"), const_cast<char*>("0"), const_cast<char*>("1280x800x24"),
                          const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return false;
    }
    QByteArray number;
    pollfd readable{pipeFds[0], POLLIN, 0};
    while (!number.contains('\n')) {
        const int ready = poll(&readable, 1, kStartMs);
        if (ready < 0 && errno == EINTR)
            continue;
        char chunk[16];
        const ssize_t got = ready > 0 ? read(pipeFds[0], chunk, sizeof chunk) : -1;
        if (got <= 0)
            break;
        number.append(chunk, got);
    }
    close(pipeFds[0]);
    m_pid = pid;
    if (!number.contains('\n')) {
        stop();
        return false;
    }
    qputenv("DISPLAY", ":" + number.trimmed());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

void PrivateDisplay::stop()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

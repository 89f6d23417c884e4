#include "platform/QuitGuard.h"
#include "platform/ErrorOutput.h"
#include "platform/UnixSignals.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <QtGlobal>
#include <ctime>
#include <deque>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

namespace {
// The window's thread gets a second to get through its way out. Past it, the guard steps in once that
// thread has been waiting for a while: using no processor time, and never inside a disk read or write
// when looked at. One that runs, only slowly on a busy machine or behind a busy disk, is left to finish,
// up to a limit (the guard's own save would only wait for the database that thread is writing). With
// the guard's own save and flush, a stuck program is gone within two seconds of the signal.
constexpr int kAnswerWithinMs = 1000;
constexpr int kWaitingForMs = 300;
constexpr double kWaitingCpuMs = 5;
constexpr int kSlowestWayOutMs = 10000;
constexpr int kStepMs = 50;
constexpr int kFlushMs = 150;

struct Guard {
    sem_t signalled;
    std::function<void()> lastSave;
    clockid_t windowThreadClock;
    bool clockKnown = false;
    pid_t windowThread = 0;
    std::atomic<bool> closed{false};
    std::atomic<bool> standing{false};
};
// Never freed: the guard's thread waits on it for the whole run, and past the guard's destructor.
std::atomic<Guard*> g_guard{nullptr};

} // namespace

char QuitGuard::threadState(pid_t thread)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", int(thread));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return '?';
    char text[512];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return '?';
    text[got] = '\0';
    // The state follows the name, which is in parentheses and may hold any character.
    const char* end = std::strrchr(text, ')');
    if (!end || end[1] != ' ' || end[2] == '\0')
        return '?';
    return end[2];
}

namespace {

double msOf(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

void* guardMain(void* argument)
{
    auto* guard = static_cast<Guard*>(argument);
    while (::sem_wait(&guard->signalled) != 0 && errno == EINTR) {
    }
    const double signalled = msOf(CLOCK_MONOTONIC);
    // The window thread's processor time, one sample per step, over the last kWaitingForMs, and how
    // many steps in a row it was outside a disk read or write.
    std::deque<double> used;
    size_t offDiskSteps = 0;
    for (;;) {
        if (guard->closed.load() || !guard->standing.load())
            return nullptr;
        const double elapsed = msOf(CLOCK_MONOTONIC) - signalled;
        used.push_back(guard->clockKnown ? msOf(guard->windowThreadClock) : 0.0);
        if (used.size() > size_t(kWaitingForMs / kStepMs) + 1)
            used.pop_front();
        offDiskSteps = QuitGuard::threadState(guard->windowThread) != 'D' ? offDiskSteps + 1 : 0;
        const bool waiting = offDiskSteps > size_t(kWaitingForMs / kStepMs)
            && (!guard->clockKnown
                || (used.size() > size_t(kWaitingForMs / kStepMs) && used.back() - used.front() < kWaitingCpuMs));
        if ((elapsed >= kAnswerWithinMs && waiting) || elapsed >= kSlowestWayOutMs)
            break;
        ::usleep(kStepMs * 1000);
    }
    ErrorOutput::say(QStringLiteral("the program did not get through its way out within a second of the signal; "
                                    "saving the countdown record and leaving."));
    guard->lastSave();
    ErrorOutput::flush(kFlushMs);
    ::_exit(0);
}
} // namespace

QuitGuard::QuitGuard(std::function<void()> lastSave)
{
    if (g_guard.load())
        return;
    auto* guard = new Guard;
    ::sem_init(&guard->signalled, 0, 0);
    guard->lastSave = std::move(lastSave);
    guard->clockKnown = ::pthread_getcpuclockid(::pthread_self(), &guard->windowThreadClock) == 0;
    guard->windowThread = ::gettid();
    guard->standing = true;
    pthread_t thread;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    m_watching = ::pthread_create(&thread, &attributes, &guardMain, guard) == 0;
    pthread_attr_destroy(&attributes);
    if (!m_watching) {
        ErrorOutput::say(QStringLiteral("no thread can be started to end the program should it stop answering."));
        ::sem_destroy(&guard->signalled);
        delete guard;
        return;
    }
    g_guard = guard;
    // One that came before the guard stood is waiting to be read.
    if (UnixSignals::received())
        signalArrived();
}

QuitGuard::~QuitGuard()
{
    if (Guard* guard = m_watching ? g_guard.load() : nullptr)
        guard->standing = false;
}

void QuitGuard::signalArrived()
{
    if (Guard* guard = g_guard.load())
        ::sem_post(&guard->signalled);
}

void QuitGuard::closed()
{
    if (Guard* guard = g_guard.load())
        guard->closed = true;
}

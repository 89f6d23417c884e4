#include "platform/QuitGuard.h"
#include "platform/ErrorOutput.h"
#include "platform/UnixSignals.h"

#include <atomic>
#include <cerrno>
#include <QtGlobal>
#include <ctime>
#include <deque>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

namespace {
// The window's thread gets a second to get through its way out. Past it, the guard steps in once that
// thread has been waiting (used no processor time) for a while: one that runs, only slowly on a busy
// machine, is left to finish, up to a limit. With the guard's own save and flush, a stuck program is
// gone within two seconds of the signal.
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
    std::atomic<bool> closed{false};
    std::atomic<bool> standing{false};
};
// Never freed: the guard's thread waits on it for the whole run, and past the guard's destructor.
std::atomic<Guard*> g_guard{nullptr};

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
    // The window thread's processor time, one sample per step, over the last kWaitingForMs.
    std::deque<double> used;
    for (;;) {
        if (guard->closed.load() || !guard->standing.load())
            return nullptr;
        const double elapsed = msOf(CLOCK_MONOTONIC) - signalled;
        used.push_back(guard->clockKnown ? msOf(guard->windowThreadClock) : 0.0);
        if (used.size() > size_t(kWaitingForMs / kStepMs) + 1)
            used.pop_front();
        const bool waiting = !guard->clockKnown
            || (used.size() > size_t(kWaitingForMs / kStepMs) && used.back() - used.front() < kWaitingCpuMs);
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

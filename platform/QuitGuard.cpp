#include "platform/QuitGuard.h"
#include "platform/ErrorOutput.h"
#include "platform/UnixSignals.h"

#include <atomic>
#include <cerrno>
#include <QtGlobal>
#include <ctime>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

namespace {
// How long the window's thread has to read the signal, and then to get through its way out, before the
// guard saves instead; with the guard's own save and flush, the process is gone within two seconds.
constexpr int kAnswerWithinMs = 1000;
constexpr int kCloseWithinMs = 1600;
constexpr int kFlushMs = 150;

struct Guard {
    sem_t signalled;
    std::function<void()> lastSave;
    std::atomic<bool> answered{false};
    std::atomic<bool> closed{false};
    std::atomic<bool> standing{false};
};
// Never freed: the guard's thread waits on it for the whole run, and past the guard's destructor.
std::atomic<Guard*> g_guard{nullptr};

qint64 nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits until done() or the deadline; true when done() came.
template <typename Done>
bool waitUntil(qint64 deadline, Done done)
{
    while (!done()) {
        if (nowMs() >= deadline)
            return false;
        ::usleep(10000);
    }
    return true;
}

void* guardMain(void* argument)
{
    auto* guard = static_cast<Guard*>(argument);
    while (::sem_wait(&guard->signalled) != 0 && errno == EINTR) {
    }
    const qint64 signalled = nowMs();
    const auto closed = [guard] { return guard->closed.load() || !guard->standing.load(); };
    if (!waitUntil(signalled + kAnswerWithinMs, [&] { return closed() || guard->answered.load(); }))
        ErrorOutput::say(QStringLiteral("the program did not answer the signal within a second; saving the "
                                        "countdown record and leaving."));
    else if (!waitUntil(signalled + kCloseWithinMs, closed))
        ErrorOutput::say(QStringLiteral("the program did not get through its way out in time; saving the "
                                        "countdown record and leaving."));
    else
        return nullptr;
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

void QuitGuard::answered()
{
    if (Guard* guard = g_guard.load())
        guard->answered = true;
}

void QuitGuard::closed()
{
    if (Guard* guard = g_guard.load())
        guard->closed = true;
}

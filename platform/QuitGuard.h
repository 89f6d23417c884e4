#pragma once
#include <functional>
#include <sys/types.h>

// Whatever keeps the window's thread from acting on SIGTERM, SIGINT or SIGHUP, the process still ends
// within two seconds: when that thread has not got through its way out a second after the signal and
// is waiting on something, a thread of the guard's own runs its last save (which must be safe from any
// thread) and ends the process with status 0. Constructed on the window's thread.
class QuitGuard {
public:
    explicit QuitGuard(std::function<void()> lastSave);
    // Stands down: a signal from now on is left to the window's thread alone.
    ~QuitGuard();
    QuitGuard(const QuitGuard&) = delete;
    QuitGuard& operator=(const QuitGuard&) = delete;

    // Whether the guard's thread runs.
    bool watching() const { return m_watching; }

    // The state of a thread of this process as the kernel gives it ('R' running or ready, 'S' asleep,
    // 'D' in a disk read or write, ...); '?' for one that cannot be looked at.
    static char threadState(pid_t thread);

    // From the signal handler: async-signal-safe.
    static void signalArrived();
    // The window's thread has saved on its way out: the guard stands down.
    static void closed();

private:
    bool m_watching = false;
};

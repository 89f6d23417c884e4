#pragma once
#include <QString>
#include <functional>
#include <sys/types.h>

// Whatever keeps the window's thread from getting through its way out after SIGTERM, SIGINT or SIGHUP
// (a bus or a display that no longer answers, a thread it waits for), the process still ends within two
// seconds of the signal: past a second, once that thread has been waiting for a while, a thread of the
// guard's own runs the last save (which must be safe from any thread) and ends the process with status
// 0. It stands from the call to stand() until the process is gone, exit handlers and static destructors
// included. A save of the window's thread under way (the record's, a template's, the settings') is let
// finish as long as the two seconds allow; one the guard has to cut short is named on standard error.
class QuitGuard {
public:
    // lastSave gets the milliseconds it may take; windowSaving says whether the window's thread is
    // inside a save of the record the guard must not cut short. Called once, on the window's thread;
    // false when no thread could be started.
    static bool stand(std::function<void(int budgetMs)> lastSave, std::function<bool()> windowSaving);

    // The state of a thread of this process as the kernel gives it ('R' running or ready, 'S' asleep,
    // 'D' in a disk read or write, ...); '?' for one that cannot be looked at.
    static char threadState(pid_t thread);

    // From a signal handler: async-signal-safe. Also for a signal that comes while the process leaves.
    static void signalArrived();
};

// A save of the window's thread other than the record's (a template, the settings), from its start to
// its end: the quit guard lets it finish within the time the record's save has, and says cutShort on
// standard error should the process have to leave before it ends.
class SaveUnderWay {
public:
    explicit SaveUnderWay(const QString& cutShort);
    ~SaveUnderWay();
    SaveUnderWay(const SaveUnderWay&) = delete;
    SaveUnderWay& operator=(const SaveUnderWay&) = delete;

    // Whether one is under way. From any thread.
    static bool any();

private:
    unsigned long m_number;
};

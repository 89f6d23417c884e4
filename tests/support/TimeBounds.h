#pragma once
#include <QtGlobal>
#include <ctime>

// The time bounds of the tests, in one place. A test holds the program to a time only where the time
// is the behaviour itself (an allowance, a period, a deadline it promises), and then waits several
// times the figure: a machine busy with other builds, and the sanitizer build, run the same code
// several times slower, while a program that breaks the promise misses it by far more. The figures
// themselves are the benchmarks' (README).
constexpr qint64 kRoomFactor = 5;
constexpr qint64 withRoom(qint64 promisedMs)
{
    return promisedMs * kRoomFactor;
}

// What a test takes for "at once", for calls that wait for nothing: five seconds. They take milliseconds
// to a second on a busy machine (fourteen sounds with no audio device); a call that waits for an answer
// that never comes waits its time-out (25 s for a D-Bus call).
constexpr qint64 kAtOnceMs = withRoom(1000);

// How long a helper program a test starts (a tray, a lock holder) may take to be ready: well under a
// second at rest; a toolkit's start on a machine busy with other builds was seen past five seconds. A
// wait that ends early costs nothing.
constexpr qint64 kHelperReadyMs = 30000;

// SIGTERM ends the program within two seconds, whatever its window's thread is stuck in.
constexpr qint64 kSignalEndsItMs = withRoom(2000);

// The quit guard's own figures, held to as the guard counts them: time from the signal less the time
// its thread waited for a processor (the kernel counts that for each thread), so that a busy machine
// does not move them. The guard's last save runs by 1.8 s after the signal, 1.9 s when the way out
// only begins to wait as late as 1.7 s (its wait has to be seen for a step or two); the flush and the
// exit take the rest of the two seconds.
constexpr double kGuardSavesByMs = 1900;
// A way out that works for good is ended at the guard's ceiling, ten seconds of its clock; a busy
// machine stretches them.
constexpr qint64 kGuardCeilingEndsItMs = withRoom(10000);

// How long a test waits for an exchange with its own local servers to end: a few requests and TLS
// handshakes, milliseconds at rest, seconds in the sanitizer build beside other builds. A wait that
// ends early costs nothing; one that ends at this bound fails the test.
constexpr qint64 kExchangeWaitMs = 60000;

// The longest step of the event loop a test lets pass, in processor time of the thread (other programs
// on a busy machine do not count): three seconds. Steps take tens of milliseconds in the ordinary build
// and up to 1.5 s in the sanitizer build beside other builds; a step that grows with what it handles
// takes seconds to minutes.
constexpr double stepBoundMs()
{
    return 3000;
}

// The processor time this thread has spent, in milliseconds.
inline double threadProcessorMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// How long the release notes' reading process may take before it is known to have ended: its processor
// time is bounded at 2 s (and at 3 s should that be caught), a busy machine gives it that in several times
// as long; one that runs on with its input takes minutes.
constexpr qint64 kNotesReadMs = withRoom(3000);

// A screen reader's request (a focus request, a menu to open) on a window that is not active waits
// under a second for the window to become active, and is dropped after that. The test waits this long
// in the program's own event loop, where the program's shorter wait always ends first, however busy
// the machine.
constexpr qint64 kReaderRequestDroppedMs = 1000;

// A power action that did not happen is said within five seconds of the countdown's end: the system bus
// connected within 2 s, or logind's answer (a ping after 1.5 s, answered within 1 s).
constexpr qint64 kFailureSaidMs = 5000;

// The window's thread answers within 100 ms whatever the system bus does, in wall-clock time (a thread
// that waits uses no processor time). One that waits on the bus waits its bound, 2 s, or for good.
constexpr qint64 kLoopAnswersMs = 1000;

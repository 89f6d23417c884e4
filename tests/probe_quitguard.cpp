// Run by tst_quitguard: stands the quit guard, waits for SIGTERM, then gets through its way out the way
// its first argument says, so that the test sees from outside whether the guard stepped in. Its thread
// of the quit is the one the guard watches, as the program's window thread. The last save the guard runs
// prints "the guard stepped in", a way out that gets through prints "through".
#include "platform/QuitGuard.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {
std::atomic<bool> g_saving{false};

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void sleepMs(long ms)
{
    timespec left{ms / 1000, (ms % 1000) * 1000000};
    while (::nanosleep(&left, &left) != 0) {
    }
}

// Keeps a processor busy for this long, however much of it a busy machine gives.
void spinMs(long ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
    }
}

// Uses this much processor time of its own, however long that takes on a busy machine.
void workMs(double ms)
{
    timespec start{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        if (double(now.tv_sec - start.tv_sec) * 1000.0 + double(now.tv_nsec - start.tv_nsec) / 1e6 >= ms)
            return;
    }
}

// Waits this long inside a disk-like wait of the kernel's (state D): the parent of vfork() waits so
// until its child leaves.
void inDiskWaitMs(long ms)
{
    if (::vfork() == 0) {
        // Only system calls in the child, which shares the parent's memory.
        timespec left{ms / 1000, (ms % 1000) * 1000000};
        ::syscall(SYS_nanosleep, &left, nullptr);
        ::syscall(SYS_exit, 0);
    }
}

// Ready to run all along, but the processor it may use goes to a busier thread for this long: the
// caller runs at the lowest priority there is, beside a thread that spins on the same processor and
// then gives the caller its share back (a machine busy with more than this probe would leave a thread
// of the lowest priority waiting past any bound).
void starvedMs(long ms)
{
    cpu_set_t all;
    ::pthread_getaffinity_np(::pthread_self(), sizeof all, &all);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(::sched_getcpu(), &one);
    const pthread_t starved = ::pthread_self();
    ::pthread_setaffinity_np(starved, sizeof one, &one);
    const sched_param priority{0};
    std::atomic<bool> done{false};
    // Started first: it takes the caller's processor and priority as they are now.
    std::thread busier([&] {
        spinMs(ms);
        ::pthread_setschedparam(starved, SCHED_OTHER, &priority);
        ::pthread_setaffinity_np(starved, sizeof all, &all);
        done = true;
    });
    ::pthread_setschedparam(starved, SCHED_IDLE, &priority);
    while (!done.load()) {
    }
    busier.join();
}

[[noreturn]] void waitForGood()
{
    for (;;)
        ::pause();
}
} // namespace

int main(int argc, char* argv[])
{
    const char* how = argc > 1 ? argv[1] : "";
    // Taken by sigwait() below, not by a handler: blocked before the guard's thread inherits the mask.
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &term, nullptr);
    QuitGuard::stand([](int) { say("the guard stepped in"); }, [] { return g_saving.load(); });
    say("ready");
    int number = 0;
    ::sigwait(&term, &number);
    QuitGuard::signalArrived();
    say("signalled");

    if (std::strcmp(how, "waits") == 0)
        waitForGood();
    if (std::strcmp(how, "works") == 0)
        spinMs(1600);
    // Stopped right after the signal (once the guard has had a look), for as long as the test keeps it so.
    if (std::strcmp(how, "stopped, then works briefly") == 0) {
        sleepMs(100);
        ::raise(SIGSTOP);
        workMs(50);
    }
    if (std::strcmp(how, "in a disk wait") == 0)
        inDiskWaitMs(1600);
    if (std::strcmp(how, "saves behind a lock") == 0 || std::strcmp(how, "saves behind a lock for good") == 0) {
        g_saving = true;
        if (std::strcmp(how, "saves behind a lock for good") == 0)
            waitForGood();
        sleepMs(1400);
        g_saving = false;
    }
    if (std::strcmp(how, "saves starved of the processor") == 0) {
        g_saving = true;
        starvedMs(2500);
        g_saving = false;
    }
    // What still runs once main has returned waits for good.
    if (std::strcmp(how, "waits at exit") == 0)
        std::atexit([] { waitForGood(); });
    say("through");
    return 0;
}

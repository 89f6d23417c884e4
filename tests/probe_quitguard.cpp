// Run by tst_quitguard: stands the quit guard as the program does, its signals taken by the program's own
// handler, waits for SIGTERM, then gets through its way out the way its first argument says, so that the
// test sees from outside whether the guard stepped in, when and with what budget. Its thread of the quit
// is the one the guard watches, as the program's window thread. The last save the guard runs prints
// "budget <ms> at <monotonic ms> kept <ms>" (how long the guard's thread waited for a processor, so that
// the test can tell a late guard from a busy machine) and then "the guard stepped in"; a way out that
// gets through prints "through".
#include "core/AppState.h"
#include "core/Templates.h"
#include "platform/ErrorOutput.h"
#include "platform/QuitGuard.h"
#include "platform/UnixSignals.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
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

double monotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// How long the calling thread has waited for a processor since it began, in milliseconds.
double keptFromTheProcessorMs()
{
    std::ifstream stat("/proc/thread-self/schedstat");
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    stat >> running >> waiting;
    return double(waiting) / 1e6;
}

bool is(const char* how, const char* what)
{
    return std::strcmp(how, what) == 0;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const char* how = argc > 1 ? argv[1] : "";
    // The program's own handler, which tells the guard, and its own writer of standard error, which
    // the guard has to flush before it leaves.
    UnixSignals::install();
    ErrorOutput::start();
    if (is(how, "signalled before the guard stands"))
        ::raise(SIGTERM);
    std::unique_ptr<AppState> state;
    if (std::strncmp(how, "saves a template", 16) == 0) {
        state = std::make_unique<AppState>();
        AppState::setCurrent(state.get());
        state->CreateQuorlinTemplateDB();
    }
    QuitGuard::stand(
        [](int budgetMs) {
            std::printf("budget %d at %.1f kept %.1f\n", budgetMs, monotonicMs(), keptFromTheProcessorMs());
            say("the guard stepped in");
        },
        [] { return g_saving.load(); });
    // Gone before the signal, as at the end of the program's way out: only the late handler is left.
    if (is(how, "signalled as it leaves")) {
        delete new UnixSignals;
        say("ready");
        waitForGood();
    }
    say("ready");
    while (!UnixSignals::received())
        sleepMs(1);
    say("signalled");

    if (is(how, "waits") || is(how, "signalled before the guard stands"))
        waitForGood();
    if (is(how, "works"))
        spinMs(1600);
    if (is(how, "spins for good"))
        for (;;)
            spinMs(1000);
    if (is(how, "works 1.4 s, then waits")) {
        spinMs(1400);
        waitForGood();
    }
    if (is(how, "works 1.7 s, then waits")) {
        spinMs(1700);
        waitForGood();
    }
    // Stopped right after the signal (once the guard has had a look), for as long as the test keeps it so.
    if (is(how, "stopped, then works briefly")) {
        sleepMs(100);
        ::raise(SIGSTOP);
        workMs(50);
    }
    if (is(how, "in a disk wait"))
        inDiskWaitMs(1600);
    if (is(how, "saves behind a lock") || is(how, "saves behind a lock for good")) {
        g_saving = true;
        if (is(how, "saves behind a lock for good"))
            waitForGood();
        // Well inside the 1.6 s a save is let run, also where the way out starts late (the sanitizer
        // build beside other builds).
        sleepMs(1200);
        g_saving = false;
    }
    if (is(how, "saves starved of the processor")) {
        g_saving = true;
        starvedMs(2500);
        g_saving = false;
    }
    // The first template, retitled as the editor saves it when its window closes.
    if (std::strncmp(how, "saves a template", 16) == 0) {
        Templates::Fields fields;
        fields.hours = QStringLiteral("1");
        fields.minutes = QStringLiteral("5");
        fields.titel = QStringLiteral("Retitled at the signal");
        Templates::storeTemplate(1, fields);
    }
    // What still runs once main has returned waits for good.
    if (is(how, "waits at exit"))
        std::atexit([] { waitForGood(); });
    say("through");
    return 0;
}

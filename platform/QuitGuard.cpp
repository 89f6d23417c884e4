#include "platform/QuitGuard.h"
#include "platform/ErrorOutput.h"
#include "platform/UnixSignals.h"

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
// The window's thread gets a second to get through its way out. Past it, the guard steps in once that
// thread has been waiting for a while: using no processor time, and never inside a disk read or write
// when looked at. One that runs, only slowly on a busy machine or behind a busy disk, is left to finish,
// up to a limit. A save asleep on another program's lock is let wait a little longer: its wait ends as
// that program lets go. With the guard's own save and flush, a program whose way out waits is gone
// within two seconds of the signal.
constexpr int kAnswerWithinMs = 1000;
// How long the window's thread must be seen waiting, and the processor time that still counts as none.
constexpr int kWatchMs = 300;
constexpr double kWaitingCpuMs = 5;
// A wait that begins late is watched for less, down to this: seen waiting by then, the guard still has
// the time to save and leave.
constexpr int kDecideByMs = 1750;
constexpr int kShortestWatchMs = 50;
constexpr int kSaveWaitsUntilMs = 1600;
// The guard's own save, or its wait for one under way, is over by then; its flush and the exit take the rest.
constexpr int kSavedByMs = 1800;
constexpr int kLeastSaveMs = 50;
constexpr int kSlowestWayOutMs = 10000;
constexpr int kStepMs = 25;
// A step this much longer than asked for is time the process was stopped (SIGSTOP, a debugger, a frozen
// control group) or the guard got no processor: it counts as one step, not as time the way out took.
constexpr int kLongestStepMs = 250;
constexpr int kFlushMs = 150;

struct Sample {
    double atMs;
    double processorMs;
    char state;
    bool saving;
};

enum class Seen { Working, Waiting, WaitingInSave };

struct Guard {
    sem_t signalled;
    std::function<void(int)> lastSave;
    std::function<bool()> windowSaving;
    clockid_t windowThreadClock;
    bool clockKnown = false;
    pid_t windowThread = 0;
    // Made before any signal: what the guard says needs nothing of what the way out tears down.
    QByteArray leaving;
    QByteArray tooLong;
};
// Never freed: the guard's thread waits on it for the whole run, exit handlers included.
std::atomic<Guard*> g_guard{nullptr};

// The saves of the window's thread under way besides the record's, each with its words should it be
// cut short. Never freed, as the guard.
struct Saves {
    std::mutex mutex;
    unsigned long last = 0;
    std::vector<std::pair<unsigned long, QByteArray>> underWay;
    std::atomic<int> count{0};
};
Saves& saves()
{
    static Saves* const instance = new Saves;
    return *instance;
}

double msOf(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// Time since the signal, without the time the process was stopped.
class SinceSignal {
public:
    // The time now; stopped tells whether the process was stopped since the last look.
    double look(bool* stopped)
    {
        const double now = msOf(CLOCK_MONOTONIC);
        *stopped = now - m_last > kLongestStepMs;
        m_elapsed += *stopped ? kStepMs : now - m_last;
        m_last = now;
        return m_elapsed;
    }

private:
    double m_elapsed = 0;
    double m_last = msOf(CLOCK_MONOTONIC);
};

// What the samples of the last while say of the window's thread; the while is shorter late.
Seen judge(std::deque<Sample>& samples, double elapsed, bool clockKnown)
{
    const int watch = std::clamp(kDecideByMs - int(elapsed), kShortestWatchMs, kWatchMs);
    const double from = elapsed - watch;
    while (samples.size() > 1 && samples[1].atMs <= from)
        samples.pop_front();
    if (samples.size() < 2 || samples.front().atMs > from)
        return Seen::Working;
    bool anySaving = false;
    bool allSaving = true;
    for (const Sample& sample : samples) {
        if (sample.state == 'D')
            return Seen::Working;
        // A save that runs, or is ready to run, is no save waiting on another's lock.
        if (sample.saving && sample.state != 'S')
            return Seen::Working;
        anySaving = anySaving || sample.saving;
        allSaving = allSaving && sample.saving;
    }
    const double watched = samples.back().atMs - samples.front().atMs;
    if (clockKnown && samples.back().processorMs - samples.front().processorMs >= kWaitingCpuMs * watched / kWatchMs)
        return Seen::Working;
    if (!anySaving)
        return Seen::Waiting;
    // A save that began or ended meanwhile: the next steps tell.
    return allSaving ? Seen::WaitingInSave : Seen::Working;
}

void* guardMain(void* argument)
{
    auto* guard = static_cast<Guard*>(argument);
    while (::sem_wait(&guard->signalled) != 0 && errno == EINTR) {
    }
    SinceSignal clock;
    double elapsed = 0;
    std::deque<Sample> samples;
    Seen seen = Seen::Working;
    for (;;) {
        bool stopped = false;
        elapsed = clock.look(&stopped);
        if (stopped)
            samples.clear();
        samples.push_back({elapsed, guard->clockKnown ? msOf(guard->windowThreadClock) : 0.0,
                           QuitGuard::threadState(guard->windowThread),
                           guard->windowSaving() || SaveUnderWay::any()});
        seen = judge(samples, elapsed, guard->clockKnown);
        if (elapsed >= kSlowestWayOutMs || (seen == Seen::Waiting && elapsed >= kAnswerWithinMs)
            || (seen == Seen::WaitingInSave && elapsed >= kSaveWaitsUntilMs))
            break;
        ::usleep(kStepMs * 1000);
    }
    ErrorOutput::write(seen == Seen::Working ? guard->tooLong : guard->leaving);
    const int budget = std::max(kSavedByMs - int(elapsed), kLeastSaveMs);
    const double savedBy = msOf(CLOCK_MONOTONIC) + budget;
    guard->lastSave(budget);
    // Another save of the window's thread under way (a template, the settings) gets what is left.
    while (SaveUnderWay::any() && msOf(CLOCK_MONOTONIC) < savedBy)
        ::usleep(5000);
    {
        Saves& all = saves();
        std::lock_guard lock(all.mutex);
        for (const auto& [number, cutShort] : all.underWay)
            ErrorOutput::write(cutShort);
    }
    ErrorOutput::flush(kFlushMs);
    ::_exit(0);
}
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

bool QuitGuard::stand(std::function<void(int)> lastSave, std::function<bool()> windowSaving)
{
    if (g_guard.load())
        return true;
    auto* guard = new Guard;
    ::sem_init(&guard->signalled, 0, 0);
    guard->lastSave = std::move(lastSave);
    guard->windowSaving = std::move(windowSaving);
    guard->clockKnown = ::pthread_getcpuclockid(::pthread_self(), &guard->windowThreadClock) == 0;
    guard->windowThread = ::gettid();
    guard->leaving = ErrorOutput::line(QStringLiteral("the program did not get through its way out: it waits on something "
                                                      "that does not answer. Saving the countdown record and leaving, "
                                                      "within two seconds of the signal."));
    guard->tooLong = ErrorOutput::line(QStringLiteral("the program did not get through its way out within ten seconds of "
                                                      "the signal. Saving the countdown record and leaving."));
    pthread_t thread;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    const bool started = ::pthread_create(&thread, &attributes, &guardMain, guard) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) {
        ErrorOutput::say(QStringLiteral("no thread can be started to end the program should it stop answering."));
        ::sem_destroy(&guard->signalled);
        delete guard;
        return false;
    }
    g_guard = guard;
    // One that came before the guard stood is waiting to be read.
    if (UnixSignals::received())
        signalArrived();
    return true;
}

void QuitGuard::signalArrived()
{
    if (Guard* guard = g_guard.load())
        ::sem_post(&guard->signalled);
}

SaveUnderWay::SaveUnderWay(const QString& cutShort)
{
    const QByteArray line = ErrorOutput::line(cutShort);
    Saves& all = saves();
    std::lock_guard lock(all.mutex);
    m_number = ++all.last;
    all.underWay.emplace_back(m_number, line);
    ++all.count;
}

SaveUnderWay::~SaveUnderWay()
{
    Saves& all = saves();
    std::lock_guard lock(all.mutex);
    std::erase_if(all.underWay, [this](const auto& save) { return save.first == m_number; });
    --all.count;
}

bool SaveUnderWay::any()
{
    return saves().count.load() > 0;
}

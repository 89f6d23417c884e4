#include "support/StepProbe.h"

#include <ctime>

namespace {
double threadMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}
} // namespace

StepProbe::StepProbe()
{
    m_tick.setTimerType(Qt::PreciseTimer);
    m_tick.setInterval(5);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        const double now = threadMs();
        if (m_last >= 0)
            m_longest = qMax(m_longest, now - m_last);
        m_last = now;
    });
    m_tick.start();
}

double stepBoundMs()
{
#if defined(__SANITIZE_ADDRESS__)
    // That build looks for memory faults and runs several times slower, more so beside the rest of the
    // suite; the ordinary build holds 100 ms, and a step that grows with the text takes seconds in both.
    return 1000;
#else
    return 100;
#endif
}

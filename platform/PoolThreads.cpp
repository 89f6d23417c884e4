#include "platform/PoolThreads.h"

#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <memory>

namespace {
// Enough for the slices of a window's picture; each idle thread costs only its stack.
constexpr int kMostThreads = 4;
// Threads start in microseconds; one that has not started by then never will.
constexpr int kStartWaitMs = 2000;
} // namespace

bool PoolThreads::hold()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int wanted = std::clamp(QThread::idealThreadCount(), 1, kMostThreads);
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(std::max(wanted, pool->maxThreadCount()));
    // Each task keeps its thread busy until all have started, so that each one gets a thread of its own.
    auto started = std::make_shared<QSemaphore>();
    auto go = std::make_shared<QSemaphore>();
    for (int i = 0; i < wanted; ++i)
        pool->start([started, go] {
            started->release();
            go->acquire();
        });
    int running = 0;
    const QDeadlineTimer deadline(kStartWaitMs);
    while (running < wanted && started->tryAcquire(1, int(std::max<qint64>(deadline.remainingTime(), 0))))
        ++running;
    go->release(wanted);
    pool->setMaxThreadCount(std::max(running, 1));
    return running == wanted;
}

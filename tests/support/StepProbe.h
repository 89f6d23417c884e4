#pragma once
#include "support/TimeBounds.h"

#include <QObject>
#include <QTimer>

// Watches the event loop from the moment it is made: the longest stretch it was held, as the
// processor time this thread spent between two turns of a 5 ms timer (processor time, so that other
// programs on a busy machine do not count).
class StepProbe : public QObject {
public:
    StepProbe()
        : m_last(threadProcessorMs())
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(5);
        connect(&m_tick, &QTimer::timeout, this, [this] {
            const double now = threadProcessorMs();
            m_longest = qMax(m_longest, now - m_last);
            m_last = now;
        });
        m_tick.start();
    }
    // With the step still under way.
    double longestMs() const { return qMax(m_longest, threadProcessorMs() - m_last); }

private:
    QTimer m_tick;
    double m_last;
    double m_longest = 0;
};

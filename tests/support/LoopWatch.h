#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// While it lives: the longest time the event loop was held between two turns of a 10 ms timer, and
// the time since it was made. A step that freezes the program shows here.
class LoopWatch {
public:
    LoopWatch()
    {
        m_clock.start();
        m_last.start();
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(10);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            m_longest = qMax(m_longest, m_last.restart());
        });
        m_tick.start();
    }
    qint64 longestStep() const { return qMax(m_longest, m_last.elapsed()); }
    qint64 elapsed() const { return m_clock.elapsed(); }

private:
    QTimer m_tick;
    QElapsedTimer m_clock;
    QElapsedTimer m_last;
    qint64 m_longest = 0;
};

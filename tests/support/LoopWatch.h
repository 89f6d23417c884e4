#pragma once
#include "support/StepProbe.h"

#include <QElapsedTimer>

// While it lives: the longest step of the event loop (StepProbe: processor time of the thread, held
// to stepBoundMs()) and the time since it was made. A step that freezes the program shows here.
class LoopWatch {
public:
    LoopWatch() { m_clock.start(); }
    double longestStep() const { return m_probe.longestMs(); }
    qint64 elapsed() const { return m_clock.elapsed(); }

private:
    StepProbe m_probe;
    QElapsedTimer m_clock;
};

#pragma once
#include <QObject>
#include <QTimer>

// Watches the event loop from the moment it is made: the longest stretch it was held, as the
// processor time this thread spent between two turns of a 5 ms timer (processor time, so that other
// programs on a busy machine do not count).
class StepProbe : public QObject {
public:
    StepProbe();
    double longestMs() const { return m_longest; }

private:
    QTimer m_tick;
    double m_last = -1;
    double m_longest = 0;
};

// The longest step any test may take: more and the program stops answering visibly. Sanitizer builds
// run the same code a few times slower.
double stepBoundMs();

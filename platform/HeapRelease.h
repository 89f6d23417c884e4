#pragma once
#include <QObject>

class QTimer;

// Gives the memory that a burst of bus calls leaves free back to the system once the calls stop: a
// large message or a flood of small ones is read, answered and freed, but the C library keeps what it
// freed for later, so without this the program would stay at its peak for the rest of the run. What is
// free is given back once the calls have stopped for a second, and looked at again a few seconds later.
class HeapRelease : public QObject {
    Q_OBJECT
public:
    // Watches the calls that come to the objects of the thread it lives on (the program's objects).
    explicit HeapRelease(QObject* parent = nullptr);
    ~HeapRelease() override;

    // All threads share one heap, which a trim gives back whole; set once, before the program allocates
    // much or starts a thread.
    static void configure();
    // Gives back what is free, when it is worth it; true when it did.
    static bool release();

    // The first look a second after the last call, then after 2 and 4 more seconds.
    static constexpr int kQuietMs = 1000;
    static constexpr int kChecks = 3;
    // Free memory worth a trim: less stays where it is.
    static constexpr size_t kWorthReleasing = 2 * 1024 * 1024;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void quietCheck();
    QTimer* m_quiet = nullptr;
    bool m_active = false;
    int m_checksLeft = 0;
};

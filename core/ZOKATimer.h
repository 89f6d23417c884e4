#pragma once
#include <QObject>
#include <QTimer>

// The countdown: a repeating event-loop timer that, once a second while it runs, counts the remaining
// time down by one second, or ends the countdown when its last second is up.
class ZOKATimer : public QObject {
    Q_OBJECT
public:
    explicit ZOKATimer(QObject* parent = nullptr);

    // 0 stopped, 2 repeating; only these two are used.
    int Mode() const { return m_mode; }
    void setMode(int mode);
    int Period() const { return m_timer.interval(); }
    void setPeriod(int milliseconds) { m_timer.setInterval(milliseconds); }

    // Loads the remaining time from the countdown record; changes neither Mode nor the record.
    void initTime();

    // The tick. The event loop calls it every Period while Mode is 2; tests call it directly.
    void Event_Action();

    // True while the main timer window is open: counting ticks then update its time display.
    bool refreshDisplay = false;
    qint32 timerHours = 0;
    qint32 timerMinutes = 0;
    qint32 timerSeconds = 0;

private:
    void endCountdown();
    void countDown();
    void notifyIfLeadTime() const;

    QTimer m_timer;
    int m_mode = 0;
};

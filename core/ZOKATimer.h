#pragma once
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>
#include <utility>

// The countdown: a repeating event-loop timer that, once a second while it runs, counts the remaining
// time down by one second, or ends the countdown when its last second is up. It says what changed
// through its signals; the windows and the status menu follow.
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

    // Counts from the record's remaining time (started), or stops counting (stopped).
    void startCountdown();
    void stopCountdown();

    // The tick. The event loop calls it every Period while Mode is 2; tests call it directly.
    void Event_Action();

    // The hours and minutes the user entered, where a window shows them; asked at the end of a
    // countdown, which goes back to them (to the record's copy without an answer).
    std::function<std::optional<std::pair<qint32, qint32>>()> enteredTime;

    // True while the main timer window is open: counting ticks then update its time display.
    bool refreshDisplay = false;
    qint32 timerHours = 0;
    qint32 timerMinutes = 0;
    qint32 timerSeconds = 0;

Q_SIGNALS:
    void started();
    // Counting stopped: by stopCountdown or at the end of the countdown.
    void stopped();
    // A counting tick left this remaining time.
    void ticked(qint32 hours, qint32 minutes, qint32 seconds);
    // The countdown is over; the remaining time went back to the time entered.
    void ended(qint32 hours, qint32 minutes);

private:
    void endCountdown();
    void countDown();
    void notifyIfLeadTime() const;

    QTimer m_timer;
    int m_mode = 0;
};

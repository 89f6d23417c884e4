#pragma once
#include <QTimer>

// The countdown timer (stand-in: counting arrives with the countdown engine).
class ZOKATimer : public QObject {
    Q_OBJECT
public:
    explicit ZOKATimer(QObject* parent = nullptr) : QObject(parent) { m_timer.setTimerType(Qt::PreciseTimer); }
    int Mode() const { return m_mode; }
    void setMode(int mode) { m_mode = mode; }
    void initTime() {}
    void setPeriod(int milliseconds) { m_timer.setInterval(milliseconds); }
    int Period() const { return m_timer.interval(); }
    bool refreshDisplay = false;

private:
    QTimer m_timer;
    int m_mode = 0;
};

#pragma once
#include "controls/PlainLabel.h"

// The large time display: keeps hours, minutes and seconds and rewrites its whole text on every setter,
// each part at least two digits ("05:07:00", "123:00:00").
class DisplayLabel : public PlainLabel {
    Q_OBJECT
public:
    explicit DisplayLabel(QWidget* parent = nullptr);

    void Event_Open();
    void setHours(qint32 value);
    void setMinutes(qint32 value);
    void setSeconds(qint32 value);

Q_SIGNALS:
    void DisplayUpdated();

private:
    void UpdateDisplay();

    qint32 Hours = 0;
    qint32 Minutes = 0;
    qint32 Seconds = 0;
};

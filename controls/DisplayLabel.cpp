/*
 * Shows stored hours, minutes and seconds as one text; each setter stores its part, rebuilds the
 * whole text and emits DisplayUpdated. Event_Open writes zeros without touching the stored values.
 */
#include "controls/DisplayLabel.h"

namespace {
QString part(qint32 value)
{
    // Values below 10 get a leading zero: 7 gives "07", and 123 stays "123".
    return value < 10 ? QLatin1Char('0') + QString::number(value) : QString::number(value);
}
} // namespace

DisplayLabel::DisplayLabel(QWidget* parent)
    : PlainLabel(parent)
{
}

void DisplayLabel::Event_Open()
{
    setText(QStringLiteral("00:00:00"));
}

void DisplayLabel::setHours(qint32 value)
{
    Hours = value;
    UpdateDisplay();
}

void DisplayLabel::setMinutes(qint32 value)
{
    Minutes = value;
    UpdateDisplay();
}

void DisplayLabel::setSeconds(qint32 value)
{
    Seconds = value;
    UpdateDisplay();
}

void DisplayLabel::UpdateDisplay()
{
    setText(part(Hours) + QLatin1Char(':') + part(Minutes) + QLatin1Char(':') + part(Seconds));
    Q_EMIT DisplayUpdated();
}

/*
 * An unset or empty variable changes nothing and returns false.
 */
#include "support/TestDisplay.h"

#include <QByteArray>
#include <QtGlobal>

bool useTestDisplay()
{
    const QByteArray display = qgetenv("RESTOLO_TEST_DISPLAY");
    if (display.isEmpty())
        return false;
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

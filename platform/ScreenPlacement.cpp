/*
 * Tests a remembered window rectangle against the current screens' geometries, in 64-bit sums.
 */
#include "platform/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>

namespace ScreenPlacement {

bool onAnyScreen(qint64 left, qint64 top, const QSize& extent)
{
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        // Strict overlap on both axes: a window whose right edge meets a screen's left edge is not
        // on it.
        if (left < qint64(area.x()) + area.width() && left + extent.width() > area.x()
            && top < qint64(area.y()) + area.height() && top + extent.height() > area.y())
            return true;
    }
    return false;
}

} // namespace ScreenPlacement

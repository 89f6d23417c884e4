/*
 * Positions depend only on whether Qt's platform name starts with wayland; hot keys also fail when
 * XDG_SESSION_TYPE says wayland or WAYLAND_DISPLAY is set.
 */
#include "platform/WindowSystem.h"

#include <QGuiApplication>
#include <QtGlobal>

namespace WindowSystem {

bool isWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool isWaylandSession()
{
    return isWayland() || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool hasGlobalPositions()
{
    return !isWayland();
}

bool hasGlobalHotKeys()
{
    return !isWaylandSession();
}

} // namespace WindowSystem

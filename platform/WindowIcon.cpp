/*
 * An application-wide event filter watches every Show event and gives each framed top-level
 * window, dialog or tool window the icon, built by the supplied function on first need and reused;
 * the event is always passed on.
 */
#include "platform/WindowIcon.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

WindowIcon::WindowIcon(std::function<QIcon()> makeIcon, QObject* parent)
    : QObject(parent)
    , m_makeIcon(std::move(makeIcon))
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool WindowIcon::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto* window = static_cast<QWidget*>(watched);
    const Qt::WindowType type = window->windowType();
    // Menus, tool tips and windows the window manager never sees (the tray icon's) show no icon.
    if (!window->isWindow() || (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool)
        || window->windowFlags().testFlag(Qt::BypassWindowManagerHint) || window->testAttribute(Qt::WA_SetWindowIcon))
        return false;
    // If the maker returns a null icon, it is asked again at the next window.
    if (m_icon.isNull() && m_makeIcon)
        m_icon = m_makeIcon();
    window->setWindowIcon(m_icon);
    return false;
}

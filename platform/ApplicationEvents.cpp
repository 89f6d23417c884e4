/*
 * Hooks the application's native event stream and answers presses of registered hot keys. Each XCB
 * key press is looked up by keycode and modifier state; a match is swallowed and handed, on a
 * later turn of the event loop, to Event_HotKeyPressed, which a subclass overrides. Nothing is
 * seen until Listen has been called.
 */
#include "platform/ApplicationEvents.h"
#include "platform/HotKey.h"

#include <QCoreApplication>
#include <xcb/xcb.h>

ApplicationEvents::ApplicationEvents(QObject* parent)
    : QObject(parent)
{
}

ApplicationEvents::~ApplicationEvents()
{
    // Only a filter that Listen installed is removed, and only while the application object still
    // exists.
    if (m_listening && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void ApplicationEvents::Listen()
{
    // Calling Listen twice installs the filter once; with no application object there is nothing
    // to hook into.
    if (m_listening || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_listening = true;
}

bool ApplicationEvents::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit marks events another client sent; masking it lets those presses match as well.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    // detail is the keycode and state the modifier mask; only a registered combination is found.
    const HotKey* key = HotKey::find(press->detail, press->state);
    if (!key)
        return false;
    const qint32 identifier = key->identifier();
    const qint32 signature = qint32(key->signature());
    // Windows are not opened from inside the native event handling: the press is answered next.
    QMetaObject::invokeMethod(
        this, [this, identifier, signature] { Event_HotKeyPressed(identifier, signature); }, Qt::QueuedConnection);
    // True consumes the press, so no window also receives it.
    return true;
}

void ApplicationEvents::Event_HotKeyPressed(qint32, qint32) {}

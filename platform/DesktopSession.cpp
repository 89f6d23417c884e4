#include "platform/DesktopSession.h"
#include "platform/Logind.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace DesktopSession {

namespace {
struct SessionManager {
    const char* service;
    const char* path;
    const char* interface;
    const char* method;
    QVariantList arguments;
};

// In the order they are asked for. The arguments ask for no confirmation dialog: the countdown is
// the confirmation.
const SessionManager kSessionManagers[] = {
    {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "Logout",
     {QVariant::fromValue(quint32(1))}},
    {"org.kde.Shutdown", "/Shutdown", "org.kde.Shutdown", "logout", {}},
    {"org.xfce.SessionManager", "/org/xfce/SessionManager", "org.xfce.Session.Manager", "Logout", {false, true}},
};
} // namespace

void logout()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    for (const SessionManager& manager : kSessionManagers) {
        if (!daemon || !daemon->isServiceRegistered(QString::fromLatin1(manager.service)))
            continue;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(manager.service), QString::fromLatin1(manager.path),
            QString::fromLatin1(manager.interface), QString::fromLatin1(manager.method));
        call.setArguments(manager.arguments);
        bus.send(call);
        return;
    }
    Logind::TerminateSession(Logind::currentSessionId());
}

} // namespace DesktopSession

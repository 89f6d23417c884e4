#include "platform/DesktopSession.h"
#include "platform/Logind.h"

#include <iterator>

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

// The first manager from index on that runs takes the request; with none, logind does.
void askFrom(size_t index, BusRequest::Failed failed)
{
    if (index >= std::size(kSessionManagers)) {
        Logind::TerminateSession(Logind::currentSessionId(), std::move(failed));
        return;
    }
    const SessionManager& manager = kSessionManagers[index];
    BusRequest::onSessionBus({QString::fromLatin1(manager.service), QString::fromLatin1(manager.path),
                              QString::fromLatin1(manager.interface), QString::fromLatin1(manager.method),
                              manager.arguments, QStringLiteral("the session manager")},
                             failed, [index, failed] { askFrom(index + 1, failed); });
}
} // namespace

void logout(BusRequest::Failed failed)
{
    askFrom(0, std::move(failed));
}

} // namespace DesktopSession

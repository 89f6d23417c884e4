#include "platform/Logind.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace Logind {

namespace {
void callManager(const char* method, const QVariant& argument)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QString::fromLatin1(method));
    call << argument;
    call.setInteractiveAuthorizationAllowed(true);
    // No reply is awaited: polkit may keep the call open while it asks the user.
    QDBusConnection::systemBus().send(call);
}
} // namespace

void PowerOff()
{
    callManager("PowerOff", true);
}

void Reboot()
{
    callManager("Reboot", true);
}

void Suspend()
{
    callManager("Suspend", true);
}

void TerminateSession(const QString& sessionId)
{
    callManager("TerminateSession", sessionId);
}

QString currentSessionId()
{
    const QString id = qEnvironmentVariable("XDG_SESSION_ID");
    return id.isEmpty() ? QStringLiteral("auto") : id;
}

} // namespace Logind

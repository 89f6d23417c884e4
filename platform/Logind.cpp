/*
 * Turns each power and session request into one method call on logind's Manager object, sent
 * through BusRequest::onSystemBus with a single argument; any failure reaches the caller only
 * through failed.
 */
#include "platform/Logind.h"

namespace Logind {

namespace {
void callManager(const char* method, const QVariant& argument, BusRequest::Failed failed)
{
    BusRequest::onSystemBus({QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                             QStringLiteral("org.freedesktop.login1.Manager"), QString::fromLatin1(method),
                             {argument}, QStringLiteral("the login manager (systemd-logind)")},
                            std::move(failed));
}
} // namespace

void PowerOff(BusRequest::Failed failed)
{
    // The boolean is logind's interactive flag, passed as true for power off, reboot and suspend
    // alike.
    callManager("PowerOff", true, std::move(failed));
}

void Reboot(BusRequest::Failed failed)
{
    callManager("Reboot", true, std::move(failed));
}

void Suspend(BusRequest::Failed failed)
{
    callManager("Suspend", true, std::move(failed));
}

void TerminateSession(const QString& sessionId, BusRequest::Failed failed)
{
    callManager("TerminateSession", sessionId, std::move(failed));
}

QString currentSessionId()
{
    const QString id = qEnvironmentVariable("XDG_SESSION_ID");
    // An unset or empty XDG_SESSION_ID falls back to "auto".
    return id.isEmpty() ? QStringLiteral("auto") : id;
}

} // namespace Logind

#pragma once
#include "platform/BusRequest.h"

#include <QString>

// systemd-logind on the system bus. Each request returns at once; its answer is awaited off the window's
// thread, and only a refusal, an error or a bus that does not answer comes back, through failed.
// Interactive authorisation is allowed, so polkit may ask the user: a request waiting for that is no
// failure.
namespace Logind {

void PowerOff(BusRequest::Failed failed);
void Reboot(BusRequest::Failed failed);
void Suspend(BusRequest::Failed failed);
// Ends the given session ("auto": the caller's session, or the user's graphical one).
void TerminateSession(const QString& sessionId, BusRequest::Failed failed);

// The session this program runs in, as logind names it.
QString currentSessionId();

} // namespace Logind

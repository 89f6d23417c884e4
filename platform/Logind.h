#pragma once
#include <QString>

// systemd-logind on the system bus. Every request is sent and forgotten: the answer, a refusal or a
// missing logind changes nothing in the program. Interactive authorisation is allowed, so polkit may
// ask the user.
namespace Logind {

void PowerOff();
void Reboot();
void Suspend();
// Ends the given session ("auto": the caller's session, or the user's graphical one).
void TerminateSession(const QString& sessionId);

// The session this program runs in, as logind names it.
QString currentSessionId();

} // namespace Logind

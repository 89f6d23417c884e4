#pragma once
#include "platform/BusRequest.h"

// Logging the user out: through the desktop's own session manager on the session bus when one runs
// (GNOME, KDE Plasma, Xfce), so applications can save and the desktop ends cleanly; otherwise through
// logind, which ends the session. Returns at once; a refusal or an error comes back through failed.
namespace DesktopSession {

void logout(BusRequest::Failed failed);

} // namespace DesktopSession

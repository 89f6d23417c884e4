#pragma once

// Logging the user out: through the desktop's own session manager on the session bus when one runs
// (GNOME, KDE Plasma, Xfce), so applications can save and the desktop ends cleanly; otherwise through
// logind, which ends the session. The request is sent and forgotten.
namespace DesktopSession {

void logout();

} // namespace DesktopSession

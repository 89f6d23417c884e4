#pragma once

// What the desktop's window system lets a program do. X11 gives clients global window positions and
// global key grabs; a Wayland compositor gives neither, also not to X clients running through XWayland
// (their key grabs only see keys while an X window has the focus).
namespace WindowSystem {

// Qt draws through a Wayland compositor.
bool isWayland();
// The desktop session is a Wayland session, whichever platform Qt uses in it.
bool isWaylandSession();
// Windows can be placed at, and report, positions on the screen.
bool hasGlobalPositions();
// Key grabs on the root window see every key press of the session: not so in a Wayland session.
bool hasGlobalHotKeys();

} // namespace WindowSystem

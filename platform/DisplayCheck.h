#pragma once
#include <QString>

// Whether the program has a display to show itself on, asked before Qt is: Qt without one aborts the
// process with a message about its platform plugin that names neither the cause nor the cure.
namespace DisplayCheck {

// Why no display can be had for the window system Qt will use (-platform, QT_QPA_PLATFORM, else X11
// or Wayland, whichever the session offers), or empty when one can, or when the platform is one that
// needs none (offscreen) or is not known here.
QString whyNone(int argc, char* argv[]);

} // namespace DisplayCheck

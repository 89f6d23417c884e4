#pragma once
#include <functional>

class QAction;
class QWidget;

// The desktop has no menu bar of its own for the program: every framed window shows the program's.
// The application object says once how it is put onto a window; windows ask for it here.
namespace WindowMenuBar {

void setProvider(std::function<void(QWidget*)> provider);
// Puts the program's menu bar onto the window; nothing before a provider is set.
void addTo(QWidget* window);

// How a menu of a window's bar is opened as the keys open it (the bar holding the keys until its
// menus close); the application object says it once.
void setOpener(std::function<bool(QWidget* bar, QAction* title)> opener);
// Opens the title's menu on the bar that way; false where no opener knows the bar.
bool open(QWidget* bar, QAction* title);

} // namespace WindowMenuBar

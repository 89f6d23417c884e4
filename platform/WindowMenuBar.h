#pragma once
#include <functional>

class QWidget;

// The desktop has no menu bar of its own for the program: every framed window shows the program's.
// The application object says once how it is put onto a window; windows ask for it here.
namespace WindowMenuBar {

void setProvider(std::function<void(QWidget*)> provider);
// Puts the program's menu bar onto the window; nothing before a provider is set.
void addTo(QWidget* window);

} // namespace WindowMenuBar

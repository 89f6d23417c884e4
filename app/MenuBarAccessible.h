#pragma once

class QMenuBar;

// How a window's menu bar is read while one of its menus is open: the menu's item under the keys is
// the one focused object. Qt's own reading says the bar (which holds the keys) and the menu's title
// are focused too, so a reader hears three.
namespace MenuBarAccessible {

// For a bar whose actions are all menu titles; before its menus are added.
void mark(QMenuBar* bar);

} // namespace MenuBarAccessible

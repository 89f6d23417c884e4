#pragma once
#include <QRect>

// Where a window may be put back: a remembered place is only used while some part of it is on a screen
// that is there now (a monitor may have been unplugged since).
namespace ScreenPlacement {

bool onAnyScreen(const QRect& frame);

} // namespace ScreenPlacement

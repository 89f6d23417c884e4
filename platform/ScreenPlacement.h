#pragma once
#include <QSize>

// Where a window may be put back: a remembered place is only used while some part of it is on a screen
// that is there now (a monitor may have been unplugged since).
namespace ScreenPlacement {

// In 64 bits: a stored place near the ends of the 32-bit range must not overflow.
bool onAnyScreen(qint64 left, qint64 top, const QSize& extent);

} // namespace ScreenPlacement

#pragma once
#include <QList>

class QKeyEvent;
class QPainter;
class QRectF;
class QWidget;

// Full keyboard access for the controls we draw and for whole windows: every control that takes a
// click takes the focus from Tab (Qt::TabFocus: a click leaves the focus where the typing is), shows
// it, and answers the keys a desktop user expects.
namespace KeyboardAccess {

// Space, Return and Enter: the keys that press a focused button.
bool isPressKey(const QKeyEvent* event);
// Escape and Ctrl+W: the keys that close the window that has the focus.
bool isCloseKey(const QKeyEvent* event);

// The keys every window of the program answers; each window calls this as it is made. Return and
// keypad Enter press the focused push or tool button (Qt leaves them to a dialog's default button),
// in every window. Escape and Ctrl+W close this window once the focused control and the window's own
// key handling have let the key pass (the timer window's fields keep theirs, the update window's
// cancel button still answers Escape). Alt with a letter never types into a text field.
void installWindowKeys(QWidget* window);

// The focus ring of a drawn control: a rounded frame in the palette's highlight colour.
void drawFocusRing(QPainter& painter, const QWidget* control, const QRectF& shape, qreal radius);

// Puts every control of the window that takes the focus into its Tab chain: the given chain first, in
// its order, then every other one in reading order (top to bottom, then left to right).
void completeTabChain(QWidget* window, const QList<QWidget*>& first);

} // namespace KeyboardAccess

#pragma once
#include <QColor>

class QWidget;

// Colours pinned to a widget whatever palette the desktop hands the program: where a window draws a
// fixed background or picture behind a text, the text colour must be fixed with it, or a dark theme
// paints near-white text on a light picture.
namespace PinnedColours {

// The dimmed form of a pinned ink, for disabled texts on the same light background.
QColor dimmed(const QColor& ink);

// Text drawn straight on a fixed background: ink in every state, dimmed when disabled.
void pinText(QWidget* widget, const QColor& ink);

// An editable field with a fixed white background and black text.
void pinWhiteField(QWidget* widget);

} // namespace PinnedColours

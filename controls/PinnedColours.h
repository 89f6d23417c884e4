#pragma once
#include <QColor>

class QWidget;

// Colours pinned to a widget whatever palette the desktop hands the program: where a window draws a
// fixed background or picture behind a text, the text colour must be fixed with it, or a dark theme
// paints near-white text on a light picture.
namespace PinnedColours {

// The dimmed form of a pinned ink, for disabled texts on the same light background.
QColor dimmed(const QColor& ink);

enum class WhenDisabled { Dimmed, Same };

// Text drawn straight on a fixed background: ink in every state, dimmed when disabled (or the same
// ink, for texts that are disabled only to keep them out of the keyboard's way).
void pinText(QWidget* widget, const QColor& ink, WhenDisabled disabled = WhenDisabled::Dimmed);

// The widget's own background (window and base colours), fixed in every state.
void pinBackground(QWidget* widget, const QColor& background);

// An editable field with a fixed white background and black text.
void pinWhiteField(QWidget* widget);

// The contrast ratio of two colours as readability guidelines measure it (1 to 21; 4.5 is the least
// for body text).
double contrastRatio(const QColor& a, const QColor& b);

// The ink lightened or darkened as little as it takes to read 4.5:1 on the background (a theme's link
// colour that is too dark for its dark window); an ink that reads already comes back as it is.
QColor readableOn(const QColor& ink, const QColor& background);

// The ink moved toward the background only as far as 4.5:1 contrast allows (a secondary text).
QColor secondaryInk(const QColor& ink, const QColor& background);

// A visibly secondary text in the palette's own colours that still reads: the window text moved
// toward the background only as far as 4.5:1 contrast allows. Follows palette changes.
void showAsSecondary(QWidget* widget);

// A text view's links in the theme's link colour, lightened or darkened where it would read less than
// 4.5:1 on the view's background. Follows palette changes.
void readableLinks(QWidget* view);

} // namespace PinnedColours

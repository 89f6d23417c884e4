#pragma once
#include <QString>

class QWidget;

// Gives a plain framed window its title, one line of text and the menu bar.
void setUpSimpleWindow(QWidget* window, const QString& title, const QString& text);
// Shows a window and brings it to the front.
void bringToFront(QWidget* window);

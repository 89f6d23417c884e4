/*
 * Helpers for small plain windows: one makes a window delete itself on close, gives it a title,
 * one centred line of text and the menu bar, and sizes it to 360 by 160; the other shows, raises
 * and activates it.
 */
#include "service/SimpleWindow.h"
#include "core/MenuBar1.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

void setUpSimpleWindow(QWidget* window, const QString& title, const QString& text)
{
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window);
    auto* label = new QLabel(text, window);
    // Plain text, so markup in the text is shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    MenuBar1()->addTo(window);
    window->resize(360, 160);
}

void bringToFront(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

#include "mainwindow/QuorlinWindow.h"

#include <QCloseEvent>
#include <QPointer>

namespace {
QPointer<QuorlinWindow> g_window;
}

QuorlinWindow::QuorlinWindow()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("ZOKA Restolo"));
    resize(358, 220);
}

QuorlinWindow* QuorlinWindow::instance()
{
    if (!g_window) {
        g_window = new QuorlinWindow();
        g_window->show();
    }
    return g_window;
}

QuorlinWindow* QuorlinWindow::existing()
{
    return g_window;
}

void QuorlinWindow::Show()
{
    show();
    raise();
    activateWindow();
}

void QuorlinWindow::Close()
{
    close();
}

void QuorlinWindow::closeEvent(QCloseEvent* event)
{
    userOpen = false;
    g_window = nullptr;
    event->accept();
}

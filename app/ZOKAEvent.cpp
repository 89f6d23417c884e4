/*
 * Starts listening for application events; a hot-key press opens the timer window for the user.
 */
#include "app/ZOKAEvent.h"
#include "mainwindow/QuorlinWindow.h"

void ZOKAEvent::init()
{
    Listen();
}

void ZOKAEvent::Event_HotKeyPressed(qint32, qint32)
{
    QuorlinWindow::openForUser(true);
}

#include "service/ServiceWindow.h"
#include "core/AppLang.h"
#include "service/SimpleWindow.h"

#include <QCloseEvent>
#include <QPointer>

namespace {
QPointer<ServiceWindow> g_window;
}

ServiceWindow* ServiceWindow::instance()
{
    if (!g_window) {
        g_window = new ServiceWindow();
        g_window->show();
    }
    return g_window;
}

ServiceWindow* ServiceWindow::existing()
{
    return g_window;
}

ServiceWindow::ServiceWindow()
{
    setUpSimpleWindow(this, AppLang::menu_item_show_zokaservices(),
                      QStringLiteral("ZOKA Service Center"));
}

void ServiceWindow::Show()
{
    bringToFront(this);
}

void ServiceWindow::closeEvent(QCloseEvent* event)
{
    g_window = nullptr;
    event->accept();
}

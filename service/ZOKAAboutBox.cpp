#include "service/ZOKAAboutBox.h"
#include "core/AppLang.h"
#include "service/SimpleWindow.h"

#include <QCloseEvent>
#include <QPointer>

namespace {
QPointer<ZOKAAboutBox> g_window;
}

ZOKAAboutBox* ZOKAAboutBox::instance()
{
    if (!g_window) {
        g_window = new ZOKAAboutBox();
        g_window->show();
    }
    return g_window;
}

ZOKAAboutBox* ZOKAAboutBox::existing()
{
    return g_window;
}

ZOKAAboutBox::ZOKAAboutBox()
{
    setUpSimpleWindow(this, AppLang::menu_item_about_quorlin(),
                      QStringLiteral("ZOKA Restolo ") + QStringLiteral(RESTOLO_VERSION));
}

void ZOKAAboutBox::Show()
{
    bringToFront(this);
}

void ZOKAAboutBox::closeEvent(QCloseEvent* event)
{
    g_window = nullptr;
    event->accept();
}

#include "core/App.h"
#include "core/Helper.h"
#include "core/Pictures.h"
#include "core/Preferences.h"
#include "mainwindow/NotificationWindow.h"
#include "platform/NotificationService.h"

#include <QLabel>

void App::initGrowlFrameWork()
{
    // Every attempt starts from a new connection, whatever became of the last one.
    delete growlItem;
    growlItem = new NotificationService(this);
    growlItem->setIdentity(program_icon_file(), QStringLiteral("zoka-restolo"));
    isGrowlInstalled = growlItem->isInstalled();
}

namespace Helper {

void ShowNotificationMessage(const QString& title, const QString& message)
{
    class App* app = App();
    if (app->isGrowlInstalled && Preferences::prefData.value(QStringLiteral("growl")).toBool()) {
        app->growlItem->notify(QStringLiteral("ZOKA Restolo"), title, message);
        return;
    }
    NotificationWindow::instance()->MessageLabel()->setText(title);
    NotificationWindow::instance()->timeLabel()->setText(message);
    NotificationWindow::instance()->Show();
}

} // namespace Helper

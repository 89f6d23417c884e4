#include "core/AppState.h"
#include "core/Helper.h"
#include "core/Pictures.h"
#include "core/Preferences.h"
#include "platform/NotificationService.h"

void AppState::initGrowlFrameWork()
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
    AppState* app = AppState::current();
    if (app->isGrowlInstalled && Preferences::prefData.value(QStringLiteral("growl")).toBool()) {
        app->growlItem->notify(QStringLiteral("ZOKA Restolo"), title, message);
        return;
    }
    Q_EMIT app->notificationWindowRequested(title, message);
}

} // namespace Helper

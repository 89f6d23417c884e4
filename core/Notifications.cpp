/*
 * Connects the run to the desktop's notification service and routes messages. Ordinary
 * notifications go to that service only when it was found and the "growl" setting is on; otherwise
 * a signal asks for the program's own window. Failures always try an urgent desktop notification
 * and fall back to a message window. ShowNotificationMessage needs a current AppState and uses
 * growlItem only after initGrowlFrameWork has found the service.
 */
#include "core/AppState.h"
#include "core/Helper.h"
#include "core/Pictures.h"
#include "core/Preferences.h"
#include "platform/ErrorOutput.h"
#include "platform/NotificationService.h"

#include <QPointer>

void AppState::initGrowlFrameWork()
{
    // Every attempt starts from a new connection, whatever became of the last one.
    delete growlItem;
    // The state is its parent, so Qt deletes it together with the state when it is not replaced
    // first.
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

void ShowActionFailure(const QString& what, const QString& reason)
{
    ErrorOutput::say(QStringLiteral("%1: %2.").arg(what, reason));
    AppState* app = AppState::current();
    if (!app)
        return;
    // Whatever the "growl" setting: that one chooses how the countdown's warning comes.
    QString message = reason;
    // Example: the reason "no permission" becomes "No permission."; an empty reason becomes ".".
    if (!message.isEmpty())
        message[0] = message[0].toUpper();
    message += QLatin1Char('.');
    // The window callback can run after the state is gone; the QPointer is null by then, and the
    // callback emits nothing.
    const QPointer<AppState> state(app);
    const auto window = [state, what, message] {
        if (state)
            Q_EMIT state->failureWindowRequested(what, message);
    };
    // Even without a connection made by initGrowlFrameWork, a temporary service still tries the
    // urgent notification.
    if (app->growlItem)
        app->growlItem->notifyUrgent(QStringLiteral("ZOKA Restolo"), what, message, window);
    else
        NotificationService().notifyUrgent(QStringLiteral("ZOKA Restolo"), what, message, window);
}

} // namespace Helper

#include "core/AppState.h"
#include "core/Helper.h"
#include "core/Preferences.h"
#include "core/ZOKARestoloClass.h"
#include "core/ZOKATimer.h"

namespace Helper {

namespace {
bool setting(const char* key)
{
    return Preferences::prefData.value(QString::fromLatin1(key)).toBool();
}

} // namespace

bool CheckIfQuorlinIsRunning()
{
    return AppState::current()->QuorlinTimer->Mode() > 0;
}

void StartQuorlinFromTemplate(qint32 hours, qint32 minutes, qint32 type, bool isUserTemplate, const QString& sound,
                              qint32 notification, qint32 notificationTime)
{
    // Nothing to count: such a countdown would never meet its end and run below zero. The running
    // countdown, if any, goes on untouched.
    if (hours == 0 && minutes == 0)
        return;

    AppState* state = AppState::current();
    ZOKATimer* timer = state->QuorlinTimer;
    ZOKARestoloClass* record = state->actualQuorlinItem;
    if (CheckIfQuorlinIsRunning())
        timer->setMode(0);

    record->setActualRestoloValue("type", type);
    record->setActualRestoloValue("hours", hours);
    record->setActualRestoloValue("minutes", minutes);
    record->setActualRestoloValue("seconds", qint32(0));
    record->setActualRestoloValue("running_hours", hours);
    record->setActualRestoloValue("running_minutes", minutes);
    record->setActualRestoloValue("running_seconds", qint32(0));
    record->setActualRestoloValue("isEnabled", true);
    record->setActualRestoloValue("is_user_template", isUserTemplate);
    record->setActualRestoloValue("template_sound", sound);
    record->setActualRestoloValue("template_notification", notification);
    record->setActualRestoloValue("template_time", notificationTime);

    if (record->getActualRestoloValue("is_user_template", false)) {
        record->setActualRestoloValue("hasNotification", notification);
        record->setActualRestoloValue("notificationTime", notificationTime);
    } else if (setting("preset_notification")) {
        record->setActualRestoloValue("hasNotification", qint32(setting("preset_notification_sound") ? 2 : 1));
    } else {
        // A preset keeps the lead time the record holds.
        record->setActualRestoloValue("hasNotification", qint32(0));
    }

    timer->startCountdown();
    // The timer window and the status menu follow.
    Q_EMIT state->startedFromTemplate(hours, minutes, setting("preset_mainwindow"));
}

} // namespace Helper

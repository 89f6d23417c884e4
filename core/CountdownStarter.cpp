#include "core/App.h"
#include "core/AppLang.h"
#include "core/Helper.h"
#include "core/Preferences.h"
#include "core/ZOKARestoloClass.h"
#include "core/ZOKATimer.h"
#include "controls/PillButton.h"
#include "mainwindow/GradiantCanvas.h"
#include "mainwindow/MyTextField.h"
#include "mainwindow/QuorlinWindow.h"

#include <QAction>

namespace Helper {

namespace {
bool setting(const char* key)
{
    return Preferences::prefData.value(QString::fromLatin1(key)).toBool();
}

} // namespace

bool CheckIfQuorlinIsRunning()
{
    return App()->QuorlinTimer->Mode() > 0;
}

void StartQuorlinFromTemplate(qint32 hours, qint32 minutes, qint32 type, bool isUserTemplate, const QString& sound,
                              qint32 notification, qint32 notificationTime)
{
    // Nothing to count: such a countdown would never meet its end and run below zero. The running
    // countdown, if any, goes on untouched.
    if (hours == 0 && minutes == 0)
        return;

    ZOKATimer* timer = App()->QuorlinTimer;
    ZOKARestoloClass* record = App()->actualQuorlinItem;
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

    // A window that is not open and is not to be shown is left unbuilt: it fills itself from the
    // record when it next opens.
    const bool showWindow = setting("preset_mainwindow");
    QuorlinWindow* window = showWindow ? QuorlinWindow::instance() : QuorlinWindow::existing();
    QAction* startStop = App()->startStopItem();

    if (window) {
        window->showNotificationCaptions(record->getActualRestoloValue("hasNotification", 0),
                                         record->getActualRestoloValue("notificationTime", 0));
        window->hoursField()->setEnabled(false);
        window->minutesField()->setEnabled(false);
        window->butActivateQuorlin()->setCaption(AppLang::app_button_disable());
        window->butActivateQuorlin()->Refresh();
    }
    if (startStop)
        startStop->setText(AppLang::app_disable_text());

    timer->initTime();
    timer->setMode(2);

    if (startStop)
        startStop->setEnabled(true);
    if (!window)
        return;
    window->butActivateQuorlin()->setEnabled(true);
    window->butActivateQuorlin()->Refresh();
    // The fields' own change handling writes the same time into the record and the time display.
    window->hoursField()->setText(QString::number(hours));
    window->minutesField()->setText(QString::number(minutes));

    if (showWindow) {
        window->userOpen = true;
        window->Show();
    } else {
        window->Close();
    }
}

} // namespace Helper

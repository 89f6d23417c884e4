#include "core/ZOKATimer.h"
#include "core/Actions.h"
#include "core/AppLang.h"
#include "core/AppState.h"
#include "core/Helper.h"
#include "core/Preferences.h"
#include "core/ZOKARestoloClass.h"

namespace {
// By the record's action type: the notification title and the power action.
struct ActionEntry {
    QString (*title)();
    void (*run)();
};

const ActionEntry* actionFor(qint32 type)
{
    static const ActionEntry table[] = {
        {AppLang::app_shutdown_in, Actions::shutDownMac},
        {AppLang::app_restart_in, Actions::restartMac},
        {AppLang::app_sleep_in, Actions::hibernateMac},
        {AppLang::app_logout_in, Actions::LogOffUser},
    };
    return type >= 0 && type < qint32(std::size(table)) ? &table[type] : nullptr;
}

ZOKARestoloClass* record()
{
    return AppState::current()->actualQuorlinItem;
}
} // namespace

ZOKATimer::ZOKATimer(QObject* parent)
    : QObject(parent)
{
    // A coarse timer may fire up to 5 % late; the countdown should end on the second.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ZOKATimer::Event_Action);
}

void ZOKATimer::setMode(int mode)
{
    m_mode = mode;
    if (mode <= 0)
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start();
}

void ZOKATimer::initTime()
{
    timerHours = record()->getActualRestoloValue("running_hours", 0);
    timerMinutes = record()->getActualRestoloValue("running_minutes", 0);
    timerSeconds = record()->getActualRestoloValue("running_seconds", 0);
}

void ZOKATimer::startCountdown()
{
    initTime();
    setMode(2);
    Q_EMIT started();
}

void ZOKATimer::stopCountdown()
{
    setMode(0);
    Q_EMIT stopped();
}

void ZOKATimer::Event_Action()
{
    // The last second ends the countdown: no tick ever counts down to 0:00:00.
    if (timerHours == 0 && timerMinutes == 0 && timerSeconds == 1)
        endCountdown();
    else
        countDown();
}

void ZOKATimer::endCountdown()
{
    setMode(0);

    // Back to the time the user entered: the window's fields, or the record's copy of them while the
    // window is closed (a closed window is not brought back by the end of a countdown).
    const std::optional<std::pair<qint32, qint32>> entered = enteredTime ? enteredTime() : std::nullopt;
    const qint32 hours = entered ? entered->first : record()->getActualRestoloValue("hours", 0);
    const qint32 minutes = entered ? entered->second : record()->getActualRestoloValue("minutes", 0);
    record()->setActualRestoloValue("running_hours", hours);
    record()->setActualRestoloValue("running_minutes", minutes);
    record()->setActualRestoloValue("running_seconds", qint32(0));
    record()->setActualRestoloValue("isEnabled", false);

    if (const ActionEntry* action = actionFor(record()->getActualRestoloValue("type", 0)))
        action->run();

    Q_EMIT stopped();
    Q_EMIT ended(hours, minutes);
}

void ZOKATimer::countDown()
{
    notifyIfLeadTime();

    if (timerSeconds > 0) {
        --timerSeconds;
    } else {
        timerSeconds = 59;
        if (timerMinutes > 0) {
            --timerMinutes;
        } else {
            timerMinutes = 59;
            --timerHours;
        }
    }

    record()->setActualRestoloValue("running_hours", timerHours);
    record()->setActualRestoloValue("running_minutes", timerMinutes);
    record()->setActualRestoloValue("running_seconds", timerSeconds);
    record()->setActualRestoloValue("isEnabled", true);

    Q_EMIT ticked(timerHours, timerMinutes, timerSeconds);
}

// Made with the time before this tick's step: the notification comes on the tick that leaves exactly
// the lead time.
void ZOKATimer::notifyIfLeadTime() const
{
    const qint32 mode = record()->getActualRestoloValue("hasNotification", 0);
    if ((mode != 1 && mode != 2) || timerHours != 0)
        return;
    const qint32 index = record()->getActualRestoloValue("notificationTime", 0);
    if (index < 0 || index > 5)
        return;
    const qint32 leadMinutes = 5 * (index + 1);
    if (timerMinutes != leadMinutes || timerSeconds != 1)
        return;
    const ActionEntry* action = actionFor(record()->getActualRestoloValue("type", 0));
    if (!action)
        return;
    Helper::ShowNotificationMessage(action->title(),
                                    QString::number(leadMinutes) + QLatin1Char(' ') + AppLang::app_text_minutes());
    if (mode == 2)
        Helper::PlaySystemSound(Preferences::GetSound());
}

#pragma once
#include <QString>
#include <QStringList>

namespace Helper {

// Remaining time as the status item shows it: "mm:ss" below an hour, "hh:mm:ss" otherwise, each part
// with a leading 0 below 10.
QString CreateTimeString(qint32 hours, qint32 minutes, qint32 seconds);

// Starts a countdown for a preset or a user template of the status menu, replacing a running one.
// A time of 0 hours and 0 minutes is refused: nothing starts and nothing changes.
void StartQuorlinFromTemplate(qint32 hours, qint32 minutes, qint32 type, bool isUserTemplate, const QString& sound,
                              qint32 notification, qint32 notificationTime);
// True while the countdown timer runs.
bool CheckIfQuorlinIsRunning();

// Shows one notification: through the desktop's notification service when it was found at start-up
// and the "growl" setting is on, else in the program's own notification window. Returns at once.
void ShowNotificationMessage(const QString& title, const QString& message);
// Says that a power action was not carried out (what: the action's failure title; reason: in plain
// words): on standard error, and to the user as an urgent desktop notification, else in a message
// window. Returns at once.
void ShowActionFailure(const QString& what, const QString& reason);
// Starts the named system sound and returns at once; silent when no sound can be had.
void PlaySystemSound(const QString& name);
// The name of the system sound at that index; "Basso" for any index outside the list.
QString findSound(qint32 index);
// The fourteen system sound names; a sound's index is its position here.
const QStringList& SystemSoundNames();
// The sound file for a name of the list (letter case ignored), or empty for any other name.
QString SystemSoundPath(const QString& name);

} // namespace Helper

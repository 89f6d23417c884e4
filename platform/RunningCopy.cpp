/*
 * The running copy exports its scriptable slot on the session bus under kPath and then takes the
 * name kService; a later start polls the bus daemon for that name and calls ShowMainWindow on it,
 * which emits showWindowRequested in the running copy. Because listen() registers the object
 * before it takes the name, an owner of the name that lacks the object is known not to be a copy.
 * handOver asks the caller's mayRun() on each round, so the lock can end the wait at any time.
 */
#include "platform/RunningCopy.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QThread>

namespace {
const QString kInterface = QStringLiteral("com.tarnwick.restolo.Application");
constexpr int kPollMs = 50;
// Replies that mean the name's owner has no such object, interface or method: that owner is not a
// copy of this program.
const QStringList kNotADoor = {QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                               QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                               QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface")};
} // namespace

RunningCopy::RunningCopy(QObject* parent)
    : QObject(parent)
{
}

RunningCopy::~RunningCopy()
{
    // Only a listen() that succeeded registered anything to undo.
    if (!m_listening)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QLatin1String(kPath));
    bus.unregisterService(QLatin1String(kService));
}

bool RunningCopy::listen()
{
    if (m_listening)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.registerObject(QLatin1String(kPath), this, QDBusConnection::ExportScriptableSlots))
        return false;
    if (!bus.registerService(QLatin1String(kService))) {
        // Undone so that a failed listen() leaves nothing exported and can be tried again;
        // nameTaken is true only when the daemon says another owner holds the name.
        bus.unregisterObject(QLatin1String(kPath));
        m_nameTaken = bus.interface()->isServiceRegistered(QLatin1String(kService));
        return false;
    }
    m_listening = true;
    return true;
}

void RunningCopy::ShowMainWindow()
{
    Q_EMIT showWindowRequested();
}

RunningCopy::HandOver RunningCopy::handOver(const std::function<bool()>& mayRun, int waitMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    // Without a bus no door will ever open: only the lock can still change.
    if (!daemon)
        return mayRun() ? HandOver::CopyGone : HandOver::NoDoor;
    const QDBusMessage showWindow = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                                   kInterface, QStringLiteral("ShowMainWindow"));
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Checked before the time left, so a copy that left between polls is still seen on the
        // last round.
        if (mayRun())
            return HandOver::CopyGone;
        const qint64 left = waitMs - clock.elapsed();
        if (left <= 0)
            return HandOver::NoAnswer;
        // The door opens only once the copy is up; a copy that is up but busy answers when it can.
        if (daemon && daemon->isServiceRegistered(QLatin1String(kService))) {
            // Waits no longer than the time left: with waitMs 15000 and 14900 ms gone, the call
            // gets 100 ms. A timeout or any other error goes to the next poll.
            const QDBusMessage reply = bus.call(showWindow, QDBus::Block, int(left));
            if (reply.type() == QDBusMessage::ReplyMessage)
                return HandOver::Shown;
            // A copy registers its door before it takes the name: an owner without one is another program.
            if (kNotADoor.contains(reply.errorName()))
                return mayRun() ? HandOver::CopyGone : HandOver::NoDoor;
        }
        QThread::msleep(kPollMs);
    }
}

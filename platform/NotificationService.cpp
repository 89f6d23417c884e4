/*
 * Talks to the notification service with hand-built calls on its fixed name and path. isInstalled
 * checks registration or activation, then waits for a GetServerInformation reply. notify and
 * notifyUrgent both build their message through notifyCall, so the icon and desktop entry given to
 * setIdentity reach every notification. Plain ones are sent without a reply; urgent ones are
 * watched asynchronously so that a refusal can be reported.
 */
#include "platform/NotificationService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QCoreApplication>
#include <QDBusReply>
#include <QUrl>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

QDBusMessage serviceCall(const char* method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kService, QString::fromLatin1(method));
}
} // namespace

NotificationService::NotificationService(QObject* parent)
    : QObject(parent)
{
}

bool NotificationService::isInstalled() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusConnectionInterface* daemon = bus.interface();
    // A service that is not running still counts when the bus can activate it; a failed query of
    // activatable names counts as absent.
    if (!daemon->isServiceRegistered(kService)) {
        const QDBusReply<QStringList> activatable = daemon->activatableServiceNames();
        if (!activatable.isValid() || !activatable.value().contains(kService))
            return false;
    }
    // Registered is not enough: a hung service would swallow every notification.
    const QDBusMessage answer = bus.call(serviceCall("GetServerInformation"), QDBus::Block, kAnswerTimeoutMs);
    // An error reply or a timeout after kAnswerTimeoutMs gives another message type, and so false.
    return answer.type() == QDBusMessage::ReplyMessage;
}

QDBusMessage NotificationService::notifyCall(const QString& appName, const QString& summary, const QString& body,
                                             bool urgent) const
{
    const quint32 replacesNothing = 0;
    // The urgency byte of the notification spec: 1 is normal, 2 is critical.
    const uchar urgency = urgent ? 2 : 1;
    const qint32 serverDefaultExpiry = -1;
    QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(urgency)}};
    if (!m_desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), m_desktopEntry);
    const QString icon = m_iconFile.isEmpty() ? QString() : QUrl::fromLocalFile(m_iconFile).toString();
    QDBusMessage call = serviceCall("Notify");
    // The order must match Notify's signature: app name, id to replace, icon, summary, body,
    // actions (none here), hints, expiry.
    call << appName << replacesNothing << icon << summary << body << QStringList() << hints << serverDefaultExpiry;
    return call;
}

void NotificationService::notify(const QString& appName, const QString& summary, const QString& body) const
{
    QDBusConnection::sessionBus().send(notifyCall(appName, summary, body, false));
}

void NotificationService::notifyUrgent(const QString& appName, const QString& summary, const QString& body,
                                       std::function<void()> refused) const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Without a session bus, refused runs at once, before notifyUrgent returns.
        refused();
        return;
    }
    // The service's own expiry of an urgent notification is none: it stays until closed.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(notifyCall(appName, summary, body, true), kAnswerTimeoutMs),
                                                QCoreApplication::instance());
    // The watcher hangs off the application object, so it outlives this service, and deletes
    // itself after its one finished signal; an error reply or a timeout runs refused.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, refused = std::move(refused)] {
        watcher->deleteLater();
        if (watcher->isError())
            refused();
    });
}

void NotificationService::setIdentity(const QString& iconFile, const QString& desktopEntry)
{
    m_iconFile = iconFile;
    m_desktopEntry = desktopEntry;
}

#include "platform/NotificationService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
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
    if (!daemon->isServiceRegistered(kService)) {
        const QDBusReply<QStringList> activatable = daemon->activatableServiceNames();
        if (!activatable.isValid() || !activatable.value().contains(kService))
            return false;
    }
    // Registered is not enough: a hung service would swallow every notification.
    const QDBusMessage answer = bus.call(serviceCall("GetServerInformation"), QDBus::Block, kAnswerTimeoutMs);
    return answer.type() == QDBusMessage::ReplyMessage;
}

void NotificationService::notify(const QString& appName, const QString& summary, const QString& body) const
{
    const quint32 replacesNothing = 0;
    const uchar normalUrgency = 1;
    const qint32 serverDefaultExpiry = -1;
    QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(normalUrgency)}};
    if (!m_desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), m_desktopEntry);
    const QString icon = m_iconFile.isEmpty() ? QString() : QUrl::fromLocalFile(m_iconFile).toString();
    QDBusMessage call = serviceCall("Notify");
    call << appName << replacesNothing << icon << summary << body << QStringList() << hints << serverDefaultExpiry;
    QDBusConnection::sessionBus().send(call);
}

void NotificationService::setIdentity(const QString& iconFile, const QString& desktopEntry)
{
    m_iconFile = iconFile;
    m_desktopEntry = desktopEntry;
}

#include "platform/NotificationService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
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
    QDBusMessage call = serviceCall("Notify");
    call << appName << replacesNothing << QString() << summary << body << QStringList()
         << QVariantMap{{QStringLiteral("urgency"), QVariant::fromValue(normalUrgency)}} << serverDefaultExpiry;
    QDBusConnection::sessionBus().send(call);
}

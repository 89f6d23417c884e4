#include "platform/SessionBusWatch.h"

#include <QDBusConnection>

SessionBusWatch::SessionBusWatch(QObject* parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // libdbus turns a closed connection into this local signal; it never comes from the bus itself.
    bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"), QStringLiteral("org.freedesktop.DBus.Local"),
                QStringLiteral("Disconnected"), this, SLOT(onDisconnected()));
}

void SessionBusWatch::onDisconnected()
{
    if (m_lost)
        return;
    m_lost = true;
    Q_EMIT lost();
}

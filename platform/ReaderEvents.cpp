#include "platform/ReaderEvents.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariantMap>

namespace {
// An object as the bus names it: its program's bus name and its path.
struct BusObject {
    QString service;
    QDBusObjectPath path;
};

QDBusArgument& operator<<(QDBusArgument& out, const BusObject& object)
{
    out.beginStructure();
    out << object.service << object.path;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, BusObject& object)
{
    in.beginStructure();
    in >> object.service >> object.path;
    in.endStructure();
    return in;
}

// Qt's bridge joins the accessibility bus under this connection name, and names each object by its
// interface's id under this path.
const QString kBridgeConnection = QStringLiteral("a11y");
const QString kObjectPaths = QStringLiteral("/org/a11y/atspi/accessible/");

QString pathOf(QAccessibleInterface* node)
{
    return kObjectPaths + QString::number(QAccessible::uniqueId(node));
}
} // namespace

Q_DECLARE_METATYPE(BusObject)

namespace ReaderEvents {

bool childrenChanged(QAccessibleInterface* parent, QAccessibleInterface* child, int index, bool added)
{
    if (!parent || !child || !QAccessible::isActive())
        return false;
    const QDBusConnection bridge(kBridgeConnection);
    if (!bridge.isConnected())
        return false;
    static const QMetaType registered = qDBusRegisterMetaType<BusObject>();
    Q_UNUSED(registered);
    QDBusMessage signal = QDBusMessage::createSignal(pathOf(parent), QStringLiteral("org.a11y.atspi.Event.Object"),
                                                     QStringLiteral("ChildrenChanged"));
    const BusObject named{bridge.baseService(), QDBusObjectPath(pathOf(child))};
    signal << (added ? QStringLiteral("add") : QStringLiteral("remove")) << index << 0
           << QVariant::fromValue(QDBusVariant(QVariant::fromValue(named))) << QVariantMap();
    return bridge.send(signal);
}

} // namespace ReaderEvents

#include "platform/RunningCopy.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {
const QString kInterface = QStringLiteral("com.tarnwick.restolo.Application");
// A running copy busy in a dialog still answers at once; one that does not answer in this time is stuck.
constexpr int kAnswerTimeout = 3000;
} // namespace

RunningCopy::RunningCopy(QObject* parent)
    : QObject(parent)
{
}

RunningCopy::~RunningCopy()
{
    if (!m_listening)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QLatin1String(kPath));
    bus.unregisterService(QLatin1String(kService));
}

bool RunningCopy::listen()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.registerObject(QLatin1String(kPath), this, QDBusConnection::ExportScriptableSlots))
        return false;
    if (!bus.registerService(QLatin1String(kService))) {
        bus.unregisterObject(QLatin1String(kPath));
        return false;
    }
    m_listening = true;
    return true;
}

void RunningCopy::ShowMainWindow()
{
    Q_EMIT showWindowRequested();
}

bool RunningCopy::askToShowWindow()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath), kInterface,
                                                             QStringLiteral("ShowMainWindow"));
    return bus.call(call, QDBus::Block, kAnswerTimeout).type() == QDBusMessage::ReplyMessage;
}

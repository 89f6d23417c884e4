/*
 * Drives a real indicator application service process on the session bus, and a status item's
 * menu, through bus connections of their own. IndicatorService starts the service binary, waits
 * for both its watcher and service names, lists items with GetApplications and collects
 * ApplicationLabelChanged signals into m_labels. MenuHost reads a com.canonical.dbusmenu layout
 * into a tree of Entry values, finds entries by a path of labels and sends Event calls. Every call
 * goes through callWaiting, which keeps the event loop running so that a program living in this
 * same process can answer.
 */
#include "support/IndicatorService.h"
#include "platform/StatusNotifierTypes.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDirIterator>
#include <QFileInfo>
#include <QtTest>

namespace {
const QString kService = QStringLiteral("org.ayatana.indicator.application");
const QString kPath = QStringLiteral("/org/ayatana/indicator/application/service");
const QString kInterface = QStringLiteral("org.ayatana.indicator.application.service");
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

int g_connections = 0;
QDBusConnection newConnection(const char* what)
{
    // The counter makes each connection name unique, so connectToBus opens a fresh connection
    // instead of reusing one of the same name; the first two made are "indicator-test-1" and
    // "menu-host-2" in whatever order they come.
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                         QStringLiteral("%1-%2").arg(QLatin1String(what)).arg(++g_connections));
}

// The program may live in this very process, so its loop must run while we wait. A blocking call's
// nested loop was seen to miss its own timeout under load; this wait has a deadline of ours.
QDBusMessage callWaiting(const QDBusConnection& bus, const QDBusMessage& message)
{
    // The 5000 ms call timeout sits inside the 6000 ms wait, so normally the pending call ends
    // with its own error first; the local Timeout error covers a call that never finishes at all.
    const QDBusPendingCall pending = bus.asyncCall(message, 5000);
    if (!QTest::qWaitFor([&pending] { return pending.isFinished(); }, 6000))
        return QDBusMessage::createError(QDBusError::Timeout, QStringLiteral("no answer in time"));
    return pending.reply();
}
} // namespace

IndicatorService::IndicatorService()
    : m_bus(newConnection("indicator-test"))
{
    // Subscribed in the constructor, so signals arrive on this connection from before start();
    // start() clears the collected labels.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ApplicationLabelChanged"), this,
                  SLOT(onLabelChanged(int, QString, QString)));
}

IndicatorService::~IndicatorService()
{
    stop();
}

QString IndicatorService::program()
{
    return QStringLiteral("/usr/libexec/ayatana-indicator-application/ayatana-indicator-application-service");
}

bool IndicatorService::start()
{
    // A missing or non-executable binary gives false without starting anything.
    if (!QFileInfo(program()).isExecutable())
        return false;
    m_labels.clear();
    m_process = std::make_unique<QProcess>();
    // The service's errors reach the test's stderr while its stdout is discarded.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->start(program(), {});
    if (!m_process->waitForStarted(5000))
        return false;
    // Both the watcher name and the service's own name must be registered, within 10 s, with the
    // loop running meanwhile.
    return QTest::qWaitFor([this] {
        return m_bus.interface()->isServiceRegistered(kWatcher) && m_bus.interface()->isServiceRegistered(kService);
    }, 10000);
}

void IndicatorService::stop()
{
    if (!m_process)
        return;
    // Terminate first and kill only after 5 s; the wait after kill reaps the process before the
    // QProcess is destroyed.
    m_process->terminate();
    if (!m_process->waitForFinished(5000))
        m_process->kill();
    m_process->waitForFinished(5000);
    m_process.reset();
    // A watcher that lingers is seen as leaving late; nothing to report here.
    (void)QTest::qWaitFor([this] { return !m_bus.interface()->isServiceRegistered(kWatcher); }, 5000);
}

QList<IndicatorService::Application> IndicatorService::applications() const
{
    QList<Application> list;
    const QDBusMessage reply = callWaiting(
        m_bus, QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetApplications")));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return list;
    // a(sisossssss): icon, position, address, object, icon path, label, guide, accessible text, hint, title.
    const QDBusArgument apps = qvariant_cast<QDBusArgument>(reply.arguments().first());
    // Each structure is read in full, in signature order, even the fields that are not kept, so
    // the stream stays aligned for the next item.
    apps.beginArray();
    while (!apps.atEnd()) {
        QString icon, address, iconPath, label, guide, accessible, hint, title;
        int position = 0;
        QDBusObjectPath object;
        apps.beginStructure();
        apps >> icon >> position >> address >> object >> iconPath >> label >> guide >> accessible >> hint >> title;
        apps.endStructure();
        // Fields fill Application in declaration order: address becomes service, the object path
        // becomes menuPath, and hint lands in id.
        list.append({address, object.path(), label, guide, hint, icon, iconPath});
    }
    apps.endArray();
    return list;
}

bool IndicatorService::iconFileExists(const Application& application)
{
    if (application.icon.isEmpty() || application.iconPath.isEmpty())
        return false;
    // Searches the theme path and every directory below it for "<icon>.png" or "<icon>.svg"; one
    // match is enough.
    QDirIterator files(application.iconPath, {application.icon + QStringLiteral(".png"), application.icon + QStringLiteral(".svg")},
                       QDir::Files, QDirIterator::Subdirectories);
    return files.hasNext();
}

void IndicatorService::onLabelChanged(int, const QString& label, const QString& guide)
{
    // The position is ignored and every signal appends, so a label sent twice shows twice.
    m_labels.append({label, guide});
}

MenuHost::MenuHost(const QString& service, const QString& path)
    : m_bus(newConnection("menu-host"))
    , m_service(service)
    , m_path(path)
{
    // Registers the menu types so that the GetLayout reply can be demarshalled into
    // DBusMenuLayoutItem.
    registerStatusNotifierTypes();
}

MenuHost::Entry MenuHost::layout(unsigned* revision) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, m_path, QStringLiteral("com.canonical.dbusmenu"),
                                                       QStringLiteral("GetLayout"));
    // Parent id 0 is the root, depth -1 asks for all levels, and an empty property list asks for
    // every property.
    call << 0 << -1 << QStringList();
    const QDBusMessage reply = callWaiting(m_bus, call);
    // GetLayout answers with a revision and the root item; any other shape gives a default Entry
    // with id 0 and no children.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return {};
    if (revision)
        *revision = reply.arguments().at(0).toUInt();
    DBusMenuLayoutItem item;
    qvariant_cast<QDBusArgument>(reply.arguments().at(1)) >> item;
    // The std::function lets the lambda call itself, copying the whole tree recursively.
    const std::function<Entry(const DBusMenuLayoutItem&)> convert = [&convert](const DBusMenuLayoutItem& from) {
        Entry entry{from.id, from.properties, {}};
        for (const DBusMenuLayoutItem& child : from.children)
            entry.children.append(convert(child));
        return entry;
    };
    return convert(item);
}

QList<MenuHost::Entry> MenuHost::flatten(const Entry& root)
{
    QList<Entry> list;
    // Pre-order: each child comes before its own descendants, and the root itself is left out.
    for (const Entry& child : root.children) {
        list.append(child);
        list.append(flatten(child));
    }
    return list;
}

int MenuHost::find(const QStringList& labels) const
{
    // Walks one level per label from a freshly fetched layout; the first child whose label matches
    // wins, and an empty list returns the root's id.
    Entry entry = layout();
    for (const QString& label : labels) {
        const auto it = std::find_if(entry.children.cbegin(), entry.children.cend(),
                                     [&label](const Entry& child) { return child.label() == label; });
        if (it == entry.children.cend())
            return -1;
        entry = *it;
    }
    return entry.id;
}

bool MenuHost::click(int id) const
{
    return event(id, QStringLiteral("clicked"));
}

namespace {
QDBusMessage eventCall(const QString& service, const QString& path, int id, const QString& eventId)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("com.canonical.dbusmenu"),
                                                       QStringLiteral("Event"));
    // The Event arguments are the item id, the event name, an empty string as data and a timestamp
    // of 0.
    call << id << eventId << QVariant::fromValue(QDBusVariant(QString())) << 0u;
    return call;
}
} // namespace

bool MenuHost::event(int id, const QString& eventId) const
{
    return callWaiting(m_bus, eventCall(m_service, m_path, id, eventId)).type() == QDBusMessage::ReplyMessage;
}

void MenuHost::clickWithoutWaiting(int id) const
{
    QDBusMessage call = eventCall(m_service, m_path, id, QStringLiteral("clicked"));
    // send() returns at once and ignores any reply.
    m_bus.send(call);
}

QVariant MenuHost::itemProperty(const QString& name) const
{
    // Reads through the standard Properties interface at the fixed item path, not at m_path.
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, QStringLiteral("/StatusNotifierItem"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << QStringLiteral("org.kde.StatusNotifierItem") << name;
    const QDBusMessage reply = callWaiting(m_bus, call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Get wraps the value in a variant, which is unwrapped here.
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
}

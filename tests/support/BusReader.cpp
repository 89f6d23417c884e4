#include "support/BusReader.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace {
const QString kConnection = QStringLiteral("reader");
const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");
// Qt's bridge joins the accessibility bus under this connection name.
const QString kProgramConnection = QStringLiteral("a11y");
// What a reader listens to, and the kinds of event it asks the registry for.
struct Hook {
    const char* interface;
    const char* member;
};
constexpr Hook kHooks[] = {
    {"org.a11y.atspi.Event.Object", "StateChanged"},    {"org.a11y.atspi.Event.Object", "PropertyChange"},
    {"org.a11y.atspi.Event.Object", "TextChanged"},     {"org.a11y.atspi.Event.Object", "SelectionChanged"},
    {"org.a11y.atspi.Event.Object", "TextCaretMoved"},  {"org.a11y.atspi.Event.Focus", "Focus"},
    {"org.a11y.atspi.Event.Object", "ChildrenChanged"},
};
constexpr const char* kEventKinds[] = {"object:", "focus:"};
// The longest a wait goes without looking again.
constexpr int kTickMs = 20;

// The paths of an array of objects as the bus sends them (each its owner's name and its path).
QStringList objectPaths(const QDBusArgument& array)
{
    QStringList paths;
    array.beginArray();
    while (!array.atEnd()) {
        QString service;
        QDBusObjectPath object;
        array.beginStructure();
        array >> service >> object;
        array.endStructure();
        paths << object.path();
    }
    array.endArray();
    return paths;
}
} // namespace

namespace {
// The path of an object as the bus names it: its program's bus name and its path.
QString pathIn(const QDBusArgument& structure)
{
    QString service;
    QDBusObjectPath object;
    structure.beginStructure();
    structure >> service >> object;
    structure.endStructure();
    return object.path();
}
} // namespace

// The reader's connection stays open for the whole test program, held by Qt's table of named
// connections: closing one as a case ended, while the program's own objects were leaving the bus,
// now and then crashed Qt 6.4's bus thread on a posted event for an object that was gone.
BusReader::BusReader()
    : m_bus(QDBusConnection::connectToBus(busAddress(), kConnection))
{
}

BusReader::~BusReader()
{
    if (m_app.isEmpty())
        return;
    // As a reader that leaves: the registry forgets what it asked for, the bus brings it nothing more.
    for (const char* kind : kEventKinds)
        registry(QStringLiteral("DeregisterEvent"), QString::fromLatin1(kind));
    for (const Hook& hook : kHooks)
        m_bus.disconnect(m_app, QString(), QLatin1String(hook.interface), QLatin1String(hook.member), this,
                         SLOT(heard(QDBusMessage)));
}

QString BusReader::busAddress()
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    return reply.arguments().value(0).toString();
}

// The program is this process: its own connection to the bus, once it answers with the program's
// name. Other programs on the bus are never asked, so one that is busy holds no reader up.
QString BusReader::findProgram()
{
    const QDBusConnection program(kProgramConnection);
    if (!program.isConnected())
        return QString();
    const QString name = program.baseService();
    if (name.isEmpty()
        || property(name, kRoot, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")).toString()
            != QCoreApplication::applicationName())
        return QString();
    return name;
}

bool BusReader::start()
{
    if (!m_bus.isConnected())
        return false;
    // Qt joins the bus when it is first asked whether anyone listens.
    QAccessible::isActive();
    if (!waitFor([&] {
            m_app = findProgram();
            return !m_app.isEmpty();
        })) {
        qWarning("%s is not on the accessibility bus", qPrintable(QCoreApplication::applicationName()));
        return false;
    }
    for (const Hook& hook : kHooks)
        m_bus.connect(m_app, QString(), QLatin1String(hook.interface), QLatin1String(hook.member), this,
                      SLOT(heard(QDBusMessage)));
    for (const char* kind : kEventKinds) {
        const QDBusMessage reply = registry(QStringLiteral("RegisterEvent"), QString::fromLatin1(kind));
        if (reply.type() != QDBusMessage::ReplyMessage) {
            qWarning("RegisterEvent: %s", qPrintable(reply.errorMessage()));
            return false;
        }
    }
    return true;
}

bool BusReader::hearsUs(QWidget* widget)
{
    const QString at = path(widget);
    return waitFor([&] {
        QAccessibleEvent poke(widget, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&poke);
        return heardAny([&](const ReaderEvent& e) { return e.path == at && e.kind == QLatin1String("accessible-name"); });
    });
}

QString BusReader::path(QAccessibleInterface* node)
{
    return QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(node));
}

QString BusReader::path(QObject* object)
{
    return path(QAccessible::queryAccessibleInterface(object));
}

QDBusMessage BusReader::call(const QString& at, const QString& interface, const QString& method, const QVariantList& args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_app, at, QStringLiteral("org.a11y.atspi.") + interface, method);
    message.setArguments(args);
    return send(message);
}

QVariant BusReader::property(const QString& service, const QString& at, const QString& interface, const QString& name)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, at, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
    message << interface << name;
    return send(message).arguments().value(0).value<QDBusVariant>().variant();
}

QString BusReader::name(const QString& at)
{
    return property(m_app, at, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")).toString();
}

QString BusReader::text(const QString& at)
{
    return call(at, QStringLiteral("Text"), QStringLiteral("GetText"), {0, -1}).arguments().value(0).toString();
}

int BusReader::caret(const QString& at)
{
    return property(m_app, at, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("CaretOffset")).toInt();
}

QList<int> BusReader::states(const QString& at)
{
    QList<int> set;
    const QVariant reply = call(at, QStringLiteral("Accessible"), QStringLiteral("GetState")).arguments().value(0);
    if (!reply.canConvert<QDBusArgument>())
        return set;
    QList<uint> bits;
    reply.value<QDBusArgument>() >> bits;
    for (int word = 0; word < bits.size(); ++word)
        for (int bit = 0; bit < 32; ++bit)
            if (bits.at(word) & (1u << bit))
                set << word * 32 + bit;
    return set;
}

QStringList BusReader::children(const QString& at)
{
    const QVariant reply = call(at, QStringLiteral("Accessible"), QStringLiteral("GetChildren")).arguments().value(0);
    if (!reply.canConvert<QDBusArgument>())
        return {};
    return objectPaths(reply.value<QDBusArgument>());
}

QStringList BusReader::descendants(const QString& at, int depth)
{
    QStringList found;
    if (depth <= 0)
        return found;
    for (const QString& child : children(at))
        found << child << descendants(child, depth - 1);
    return found;
}

QString BusReader::parent(const QString& at)
{
    const QVariant reply = property(m_app, at, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Parent"));
    return reply.canConvert<QDBusArgument>() ? pathIn(reply.value<QDBusArgument>()) : QString();
}

QStringList BusReader::related(const QString& at, uint relation)
{
    QStringList found;
    const QVariant reply = call(at, QStringLiteral("Accessible"), QStringLiteral("GetRelationSet")).arguments().value(0);
    if (!reply.canConvert<QDBusArgument>())
        return found;
    const QDBusArgument relations = reply.value<QDBusArgument>();
    relations.beginArray();
    while (!relations.atEnd()) {
        uint type = 0;
        relations.beginStructure();
        relations >> type;
        const QStringList targets = objectPaths(relations);
        if (type == relation)
            found << targets;
        relations.endStructure();
    }
    relations.endArray();
    return found;
}

QString BusReader::windowOf(const QString& at)
{
    QString node = at;
    for (int depth = 0; depth < 30; ++depth) {
        const QString up = parent(node);
        if (up == kRoot)
            return node;
        if (up.isEmpty() || up == QLatin1String("/org/a11y/atspi/null"))
            return QString();
        node = up;
    }
    return QString();
}

QStringList BusReader::focused(const QString& at, int depth)
{
    QStringList found;
    if (depth > 30)
        return found;
    if (states(at).contains(AtspiState::Focused))
        found << at + QLatin1Char(' ') + name(at);
    for (const QString& child : children(at))
        found << focused(child, depth + 1);
    return found;
}

bool BusReader::press(const QString& at)
{
    return call(at, QStringLiteral("Action"), QStringLiteral("DoAction"), {0}).arguments().value(0).toBool();
}

bool BusReader::act(const QString& at, const QString& action)
{
    const int count = property(m_app, at, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("NActions")).toInt();
    for (int i = 0; i < count; ++i) {
        if (call(at, QStringLiteral("Action"), QStringLiteral("GetName"), {i}).arguments().value(0).toString() == action)
            return call(at, QStringLiteral("Action"), QStringLiteral("DoAction"), {i}).arguments().value(0).toBool();
    }
    qWarning("no action %s on %s", qPrintable(action), qPrintable(name(at)));
    return false;
}

QStringList BusReader::focusedEverywhere()
{
    QStringList found;
    QSet<QString> seen;
    const std::function<void(const QString&, int)> walk = [&](const QString& at, int depth) {
        if (depth > 30 || seen.contains(at))
            return;
        seen.insert(at);
        if (states(at).contains(AtspiState::Focused))
            found << at + QLatin1Char(' ') + name(at);
        for (const QString& child : children(at))
            walk(child, depth + 1);
    };
    walk(kRoot, 0);
    return found;
}

bool BusReader::heardAny(const std::function<bool(const ReaderEvent&)>& match) const
{
    return std::any_of(events.cbegin(), events.cend(), match);
}

bool BusReader::waitFor(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(kReaderWaitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Woken by the next event heard, or the tick: what is waited for may change without one (a
        // window shown, a state read over the bus).
        QEventLoop loop;
        QTimer::singleShot(kTickMs, &loop, &QEventLoop::quit);
        QEventLoop* outer = std::exchange(m_wake, &loop);
        loop.exec();
        m_wake = outer;
        // As QTest's waits do: what was let go with deleteLater goes now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

QString BusReader::heardLog()
{
    QStringList lines;
    for (const ReaderEvent& e : events)
        lines << e.member + QLatin1Char(' ') + e.kind + QLatin1Char(' ') + QString::number(e.detail1) + QLatin1Char(' ')
                + e.data.toString() + QLatin1String(" @ ") + e.path;
    return lines.join(QLatin1Char('\n'));
}

QStringList BusReader::focusTrailAfter(const QString& from) const
{
    const QStringList trail = focusTrail();
    const qsizetype last = trail.lastIndexOf(from);
    return last < 0 ? QStringList() : trail.mid(last + 1);
}

QString BusReader::names(const QStringList& paths)
{
    QStringList said;
    for (const QString& at : paths)
        said << name(at);
    return said.join(QLatin1String(", "));
}

QStringList BusReader::focusTrail() const
{
    QStringList trail;
    for (const ReaderEvent& e : events)
        if (e.member == QLatin1String("StateChanged") && e.kind == QLatin1String("focused") && e.detail1 == 1)
            trail << e.path;
    return trail;
}

bool BusReader::heardAllUntilNow(QWidget* marker)
{
    const qsizetype from = events.size();
    const QString at = path(marker);
    QAccessibleEvent poke(marker, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&poke);
    return waitFor([&] {
        return std::any_of(events.cbegin() + from, events.cend(),
                           [&](const ReaderEvent& e) { return e.path == at && e.kind == QLatin1String("accessible-name"); });
    });
}

void BusReader::heard(const QDBusMessage& message)
{
    const QVariantList args = message.arguments();
    QVariant data = args.value(3);
    // A property's new value comes as a variant inside the variant.
    for (int depth = 0; depth < 3; ++depth) {
        if (data.userType() == qMetaTypeId<QDBusVariant>()) {
            data = data.value<QDBusVariant>().variant();
        } else if (data.userType() == qMetaTypeId<QDBusArgument>()
                   && data.value<QDBusArgument>().currentType() == QDBusArgument::VariantType) {
            QDBusVariant inner;
            data.value<QDBusArgument>() >> inner;
            data = inner.variant();
        }
    }
    // An object the event names (a child come or gone) comes as its bus name and path: the path.
    if (data.userType() == qMetaTypeId<QDBusArgument>() && data.value<QDBusArgument>().currentType() == QDBusArgument::StructureType)
        data = pathIn(data.value<QDBusArgument>());
    events << ReaderEvent{message.member(), args.value(0).toString(), message.path(), args.value(1).toInt(), data};
    if (m_wake)
        m_wake->quit();
}

QDBusMessage BusReader::registry(const QString& method, const QString& kind)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"),
                                                          QStringLiteral("/org/a11y/atspi/registry"),
                                                          QStringLiteral("org.a11y.atspi.Registry"), method);
    message << kind;
    return send(message);
}

QDBusMessage BusReader::send(const QDBusMessage& message)
{
    QDBusPendingCall pending = m_bus.asyncCall(message, kReaderWaitMs);
    if (!pending.isFinished()) {
        // The answer wakes the wait at once; the call's own time-out bounds it.
        QDBusPendingCallWatcher watcher(pending);
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return pending.reply();
}

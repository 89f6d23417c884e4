#include "platform/DBusMenuExporter.h"

#include <QAction>
#include <QActionEvent>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QMenu>
#include <QQueue>
#include <QTimer>
#include <array>
#include <functional>
#include <limits>
#include <utility>

// One reply being built: the properties asked for, and the bytes it takes on the wire so far, counted
// from above so that what is sent never passes the limit.
class DBusMenuExporter::Reply {
public:
    Reply(const QStringList& names, qsizetype limit)
        : m_limit(limit)
    {
        m_all = names.isEmpty();
        // The names asked for, matched once against the few an entry can have: a request that names
        // a million is read once, not once per entry.
        for (const QString& name : names) {
            for (size_t i = 0; i < kNames.size(); ++i)
                if (!m_wanted[i] && name == kNames[i])
                    m_wanted[i] = true;
        }
    }

    QVariantMap chosen(const QVariantMap& all) const
    {
        if (m_all)
            return all;
        QVariantMap chosen;
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            if (wanted(it.key()))
                chosen.insert(it.key(), it.value());
        return chosen;
    }

    // False once the reply would pass the limit.
    bool take(qsizetype fixedBytes, const QVariantMap& properties)
    {
        m_used += fixedBytes + sizeOf(properties);
        return m_used <= m_limit;
    }

private:
    static constexpr std::array<QLatin1StringView, 5> kNames = {
        QLatin1StringView("label"), QLatin1StringView("enabled"), QLatin1StringView("visible"),
        QLatin1StringView("type"), QLatin1StringView("children-display")};

    bool wanted(const QString& name) const
    {
        for (size_t i = 0; i < kNames.size(); ++i)
            if (name == kNames[i])
                return m_wanted[i];
        return false;
    }

    static qsizetype utf8Size(const QString& text)
    {
        qsizetype bytes = 0;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : QChar::isSurrogate(u) ? 2 : 3;
        }
        return bytes;
    }

    // An a{sv}: its length and padding, and per property the padding, the key, the variant's signature
    // and the value.
    static qsizetype sizeOf(const QVariantMap& properties)
    {
        qsizetype bytes = 8;
        for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
            bytes += 24 + utf8Size(it.key());
            if (it.value().typeId() == QMetaType::QString)
                bytes += utf8Size(it.value().toString());
        }
        return bytes;
    }

    bool m_all = true;
    std::array<bool, kNames.size()> m_wanted = {};
    qsizetype m_limit;
    // The message's header and the reply's revision.
    qsizetype m_used = 512;
};

// The com.canonical.dbusmenu interface of the exporter.
class DBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ Version)
    Q_PROPERTY(QString TextDirection READ TextDirection)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(QStringList IconThemePath READ IconThemePath)
public:
    explicit DBusMenuAdaptor(DBusMenuExporter* exporter)
        : QDBusAbstractAdaptor(exporter)
        , m_exporter(exporter)
    {
        setAutoRelaySignals(false);
    }
    uint Version() const { return 3; }
    QString TextDirection() const { return QStringLiteral("ltr"); }
    QString Status() const { return QStringLiteral("normal"); }
    QStringList IconThemePath() const { return {}; }

public Q_SLOTS:
    // The two requests whose replies can be large are answered in turns, one of each caller per turn of
    // the event loop: a caller that sends thousands (and perhaps never reads the replies) delays another
    // by one reply, not by all of its own.
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames, DBusMenuLayoutItem&)
    {
        later([this, parentId, recursionDepth, propertyNames](const QDBusMessage& call) {
            if (!m_exporter->knows(parentId))
                return call.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such menu entry"));
            const std::optional<DBusMenuLayoutItem> item =
                m_exporter->boundedLayout(parentId, recursionDepth, propertyNames);
            if (!item)
                return tooLarge(call);
            return call.createReply(QVariantList{m_exporter->revision(), QVariant::fromValue(*item)});
        });
        return 0;
    }
    DBusMenuItemList GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames)
    {
        later([this, ids, propertyNames](const QDBusMessage& call) {
            const std::optional<DBusMenuItemList> list = m_exporter->groupProperties(ids, propertyNames);
            return list ? call.createReply(QVariant::fromValue(*list)) : tooLarge(call);
        });
        return {};
    }
    QDBusVariant GetProperty(int id, const QString& name)
    {
        const QVariantMap properties = m_exporter->propertiesOf(id, {name});
        if (!properties.contains(name)) {
            refuse(QDBusError::InvalidArgs, QStringLiteral("no such property"));
            return QDBusVariant(QString());
        }
        return QDBusVariant(properties.value(name));
    }
    void Event(int id, const QString& eventId, const QDBusVariant&, uint)
    {
        if (!m_exporter->knows(id)) {
            refuse(QDBusError::InvalidArgs, QStringLiteral("no such menu entry"));
            return;
        }
        m_exporter->handleEvent(id, eventId);
    }
    // An entry named twice in one group is taken once: one click, one error.
    QList<int> EventGroup(const DBusMenuEventList& events)
    {
        QList<int> idErrors;
        QSet<int> seen;
        QSet<QPair<int, QString>> handled;
        for (const DBusMenuEvent& event : events) {
            if (!m_exporter->knows(event.id)) {
                if (!seen.contains(event.id)) {
                    seen.insert(event.id);
                    idErrors.append(event.id);
                }
            } else if (!handled.contains({event.id, event.eventId})) {
                handled.insert({event.id, event.eventId});
                m_exporter->handleEvent(event.id, event.eventId);
            }
        }
        return idErrors;
    }
    // The menu is always current, so a panel never has to wait for an update.
    bool AboutToShow(int) { return false; }
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
    {
        QSet<int> seen;
        for (int id : ids) {
            if (m_exporter->knows(id) || seen.contains(id))
                continue;
            seen.insert(id);
            idErrors.append(id);
        }
        return {};
    }

Q_SIGNALS:
    void ItemsPropertiesUpdated(const DBusMenuItemList& updatedProps, const DBusMenuItemKeysList& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    friend class DBusMenuExporter;
    // QtDBus keeps the call's context on the exported object, the adaptor's parent.
    void refuse(QDBusError::ErrorType type, const QString& text) const
    {
        static_cast<const QDBusContext*>(m_exporter)->sendErrorReply(type, text);
    }
    static QDBusMessage tooLarge(const QDBusMessage& call)
    {
        return call.createErrorReply(QDBusError::LimitsExceeded,
                                     QStringLiteral("the reply would be larger than %1 bytes; ask for less")
                                         .arg(DBusMenuExporter::kReplyLimit));
    }

    using Answer = std::function<QDBusMessage(const QDBusMessage&)>;
    struct Waiting {
        QDBusMessage call;
        QDBusConnection connection;
        Answer answer;
    };
    // A panel has a request or two out at a time; past this many a caller is told to wait for its replies.
    static constexpr qsizetype kWaitingPerCaller = 64;

    // Queues the call in the current context for its caller's next turn.
    void later(Answer answer)
    {
        const auto* context = static_cast<const QDBusContext*>(m_exporter);
        const QDBusMessage call = context->message();
        QQueue<Waiting>& queue = m_waiting[call.service()];
        if (queue.size() >= kWaitingPerCaller) {
            refuse(QDBusError::LimitsExceeded, QStringLiteral("too many requests waiting; read the replies first"));
            return;
        }
        context->setDelayedReply(true);
        if (queue.isEmpty())
            m_turns.enqueue(call.service());
        queue.enqueue({call, context->connection(), std::move(answer)});
        if (!m_answering)
            scheduleRound();
    }

    // Rounds come at most every few milliseconds: in between, calls only come in and queue (or are
    // refused), which costs little, so a flood cannot keep the event loop building its replies.
    void scheduleRound()
    {
        m_answering = true;
        const qint64 since = m_lastRound.isValid() ? m_lastRound.elapsed() : kRoundEveryMs;
        QTimer::singleShot(int(qMax<qint64>(0, kRoundEveryMs - since)), Qt::PreciseTimer, this,
                           &DBusMenuAdaptor::answerOneRound);
    }

    // One reply to each caller waiting, then back to the event loop, where new calls come in.
    void answerOneRound()
    {
        for (qsizetype n = m_turns.size(); n > 0; --n) {
            const QString caller = m_turns.dequeue();
            const auto queue = m_waiting.find(caller);
            if (queue == m_waiting.end())
                continue;
            Waiting next = queue->dequeue();
            if (queue->isEmpty())
                m_waiting.erase(queue);
            else
                m_turns.enqueue(caller);
            next.connection.send(next.answer(next.call));
        }
        m_lastRound.start();
        m_answering = false;
        if (!m_turns.isEmpty())
            scheduleRound();
    }

    QHash<QString, QQueue<Waiting>> m_waiting;
    QQueue<QString> m_turns;
    bool m_answering = false;
    QElapsedTimer m_lastRound;
    static constexpr qint64 kRoundEveryMs = 5;
    DBusMenuExporter* m_exporter;
};

DBusMenuExporter::DBusMenuExporter(QObject* parent)
    : QObject(parent)
    , m_adaptor(new DBusMenuAdaptor(this))
    , m_flush(new QTimer(this))
{
    registerStatusNotifierTypes();
    // Changes made in one go (a countdown start retitles and enables) leave in one message.
    m_flush->setSingleShot(true);
    m_flush->setInterval(0);
    connect(m_flush, &QTimer::timeout, this, &DBusMenuExporter::sendChanges);
}

DBusMenuExporter::~DBusMenuExporter() = default;

bool DBusMenuExporter::exportOn(const QDBusConnection& connection, const QString& path)
{
    QDBusConnection bus(connection);
    return bus.registerObject(path, this, QDBusConnection::ExportAdaptors);
}

void DBusMenuExporter::setMenu(QMenu* menu)
{
    for (auto it = m_menuParents.cbegin(); it != m_menuParents.cend(); ++it) {
        it.key()->removeEventFilter(this);
        disconnect(it.key(), nullptr, this, nullptr);
    }
    m_menuParents.clear();
    m_layoutDirty.clear();
    m_flush->stop();
    // Entries the new menu takes over (a new status menu keeps its thousands of template entries) keep
    // their ids and what the panel was told of them; the others go.
    m_previous = std::exchange(m_ids, {});
    m_ids.reserve(m_previous.size());
    m_menu = menu;
    if (menu)
        watch(menu, 0);
    for (auto it = m_previous.cbegin(); it != m_previous.cend(); ++it)
        dropId(it.value());
    m_previous = {};
    m_dirty.clear();
    ++m_revision;
    Q_EMIT m_adaptor->LayoutUpdated(m_revision, 0);
}

// The id of an entry that joins the menu, with what the panel is told of it.
qint32 DBusMenuExporter::adopt(QAction* action)
{
    if (const auto it = m_previous.constFind(action); it != m_previous.cend()) {
        const qint32 id = it.value();
        m_previous.erase(it);
        if (actionOf(id) == action) {
            m_ids.insert(action, id);
            // The panel reads the new menu whole: a change still waiting is in what it reads.
            if (m_dirty.contains(id))
                m_sent.insert(id, properties(action));
            return id;
        }
        dropId(id);
    }
    const qint32 id = idOf(action);
    m_sent.insert(id, properties(action));
    return id;
}

// Ids are handed out once per entry and never reused, so a click on an entry of an old menu finds nothing.
// The menus tell of their entries' changes and removals (their events), so an entry needs no connection
// of its own: a menu of thousands is watched at the cost of its entries.
qint32 DBusMenuExporter::idOf(QAction* action)
{
    if (const auto it = m_ids.constFind(action); it != m_ids.cend()) {
        if (actionOf(it.value()) == action)
            return it.value();
        // A new entry where one that went without a word used to be.
        forget(action);
    }
    const qint32 id = m_nextId++;
    m_ids.insert(action, id);
    m_actions.insert(id, action);
    return id;
}

// An entry taken out of the menu (or going with it) is no longer the panel's to read or click.
void DBusMenuExporter::forget(QAction* action)
{
    const auto it = m_ids.constFind(action);
    if (it == m_ids.cend())
        return;
    dropId(it.value());
    m_ids.erase(it);
}

void DBusMenuExporter::dropId(qint32 id)
{
    m_actions.remove(id);
    m_sent.remove(id);
    m_dirty.remove(id);
}

void DBusMenuExporter::dropGoneEntries()
{
    for (auto it = m_ids.begin(); it != m_ids.end();) {
        const qint32 id = it.value();
        if (actionOf(id)) {
            ++it;
            continue;
        }
        dropId(id);
        it = m_ids.erase(it);
    }
}

void DBusMenuExporter::watch(QMenu* menu, qint32 parentId)
{
    if (m_menuParents.contains(menu))
        return;
    m_menuParents.insert(menu, parentId);
    menu->installEventFilter(this);
    connect(menu, &QObject::destroyed, this, [this, menu] {
        m_menuParents.remove(menu);
        // A menu that goes takes its entries without taking them out one by one: once they are gone,
        // their ids go too.
        QTimer::singleShot(0, this, &DBusMenuExporter::dropGoneEntries);
    });
    for (QAction* action : menu->actions()) {
        const qint32 id = adopt(action);
        if (QMenu* submenu = action->menu<QMenu*>())
            watch(submenu, id);
    }
}

// A changed entry is sent as its changed properties; entries added to or removed from a menu shown make
// the panel read that submenu again, and only it.
bool DBusMenuExporter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ActionAdded && type != QEvent::ActionRemoved && type != QEvent::ActionChanged)
        return QObject::eventFilter(watched, event);
    const auto parent = m_menuParents.constFind(static_cast<QMenu*>(watched));
    if (parent == m_menuParents.cend())
        return QObject::eventFilter(watched, event);
    QAction* action = static_cast<QActionEvent*>(event)->action();
    if (type == QEvent::ActionChanged) {
        if (const auto id = m_ids.constFind(action); id != m_ids.cend()) {
            m_dirty.insert(id.value());
            m_flush->start();
        }
        return QObject::eventFilter(watched, event);
    }
    if (type == QEvent::ActionAdded) {
        const qint32 id = adopt(action);
        if (QMenu* submenu = action->menu<QMenu*>())
            watch(submenu, id);
    } else {
        forget(action);
    }
    m_layoutDirty.insert(parent.value());
    m_flush->start();
    return QObject::eventFilter(watched, event);
}

QString DBusMenuExporter::label(const QString& qtText)
{
    QString out;
    out.reserve(qtText.size());
    for (qsizetype i = 0; i < qtText.size(); ++i) {
        const QChar c = qtText.at(i);
        if (c == QLatin1Char('&') && i + 1 < qtText.size()) {
            const QChar next = qtText.at(++i);
            if (next == QLatin1Char('&'))
                out += QLatin1Char('&');
            else
                out += (next == QLatin1Char('_') ? QStringLiteral("__") : QStringLiteral("_") + next);
        } else if (c == QLatin1Char('_')) {
            out += QStringLiteral("__");
        } else {
            out += c;
        }
    }
    return out;
}

QVariantMap DBusMenuExporter::properties(const QAction* action)
{
    QVariantMap map;
    if (!action->isVisible())
        map.insert(QStringLiteral("visible"), false);
    if (action->isSeparator()) {
        map.insert(QStringLiteral("type"), QStringLiteral("separator"));
        return map;
    }
    map.insert(QStringLiteral("label"), label(action->text()));
    map.insert(QStringLiteral("enabled"), action->isEnabled());
    if (action->menu<QMenu*>())
        map.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    return map;
}

// The entry of an id, if it is still there; read without copying its guard (a layout reads thousands).
QAction* DBusMenuExporter::actionOf(qint32 id) const
{
    const auto it = m_actions.constFind(id);
    return it == m_actions.cend() ? nullptr : it->data();
}

bool DBusMenuExporter::knows(qint32 id) const
{
    return id == 0 || actionOf(id);
}

QVariantMap DBusMenuExporter::propertiesOf(qint32 id, const QStringList& names) const
{
    return chosenProperties(id, Reply(names, kReplyLimit));
}

QVariantMap DBusMenuExporter::chosenProperties(qint32 id, const Reply& reply) const
{
    if (id == 0)
        return reply.chosen({{QStringLiteral("children-display"), QStringLiteral("submenu")}});
    const QAction* action = actionOf(id);
    if (!action)
        return {};
    // What the panel was last told is current unless a change waits to be sent; handing it out
    // shares it instead of building a map per entry, so a layout of thousands costs what it returns.
    const auto sent = m_dirty.contains(id) ? m_sent.cend() : m_sent.constFind(id);
    return reply.chosen(sent != m_sent.cend() ? sent.value() : properties(action));
}

DBusMenuLayoutItem DBusMenuExporter::layout(qint32 id, int depth, const QStringList& names)
{
    return boundedLayout(id, depth, names, std::numeric_limits<qsizetype>::max()).value_or(DBusMenuLayoutItem());
}

std::optional<DBusMenuLayoutItem> DBusMenuExporter::boundedLayout(qint32 id, int depth, const QStringList& names,
                                                                  qsizetype limit)
{
    Reply reply(names, limit);
    DBusMenuLayoutItem item;
    if (!layoutInto(id, depth, reply, item))
        return std::nullopt;
    return item;
}

// An item is a struct (ia{sv}av) in a variant: its padding, id, the variant's signature and the
// children's array length.
bool DBusMenuExporter::layoutInto(qint32 id, int depth, Reply& reply, DBusMenuLayoutItem& item)
{
    item.id = id;
    item.properties = chosenProperties(id, reply);
    if (!reply.take(40, item.properties))
        return false;
    if (depth == 0)
        return true;
    const QAction* opener = id == 0 ? nullptr : actionOf(id);
    QMenu* menu = id == 0 ? m_menu.data() : (opener ? opener->menu<QMenu*>() : nullptr);
    if (!menu)
        return true;
    const QList<QAction*> entries = menu->actions();
    item.children.resize(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (!layoutInto(idOf(entries.at(i)), depth < 0 ? -1 : depth - 1, reply, item.children[i]))
            return false;
    return true;
}

std::optional<DBusMenuItemList> DBusMenuExporter::groupProperties(const QList<int>& ids, const QStringList& names,
                                                                  qsizetype limit)
{
    Reply reply(names, limit);
    DBusMenuItemList list;
    QSet<int> taken;
    for (int id : ids) {
        if (!knows(id) || taken.contains(id))
            continue;
        taken.insert(id);
        DBusMenuItem entry{id, chosenProperties(id, reply)};
        // A struct (ia{sv}): its padding and id.
        if (!reply.take(16, entry.properties))
            return std::nullopt;
        list.append(std::move(entry));
    }
    return list;
}

void DBusMenuExporter::handleEvent(qint32 id, const QString& eventId)
{
    if (id == 0) {
        if (eventId == QLatin1String("opened"))
            Q_EMIT menuOpened();
        else if (eventId == QLatin1String("closed"))
            Q_EMIT menuClosed();
        return;
    }
    QPointer<QAction> action = m_actions.value(id);
    if (eventId != QLatin1String("clicked") || !action || action->isSeparator() || !action->isEnabled()
        || action->menu<QMenu*>())
        return;
    // The panel gets its answer first; the command may open windows or dialogs of its own.
    QTimer::singleShot(0, this, [action] {
        if (action && action->isEnabled())
            action->trigger();
    });
}

void DBusMenuExporter::sendChanges()
{
    for (qint32 parent : std::as_const(m_layoutDirty))
        if (knows(parent))
            Q_EMIT m_adaptor->LayoutUpdated(++m_revision, parent);
    m_layoutDirty.clear();
    DBusMenuItemList updated;
    DBusMenuItemKeysList removed;
    for (qint32 id : std::as_const(m_dirty)) {
        const QAction* action = actionOf(id);
        if (!action)
            continue;
        const QVariantMap now = properties(action);
        const QVariantMap before = m_sent.value(id);
        if (now == before)
            continue;
        QVariantMap changed;
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            if (before.value(it.key()) != it.value())
                changed.insert(it.key(), it.value());
        QStringList gone;
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (!now.contains(it.key()))
                gone.append(it.key());
        if (!changed.isEmpty())
            updated.append({id, changed});
        if (!gone.isEmpty())
            removed.append({id, gone});
        m_sent.insert(id, now);
    }
    m_dirty.clear();
    if (!updated.isEmpty() || !removed.isEmpty())
        Q_EMIT m_adaptor->ItemsPropertiesUpdated(updated, removed);
}

#include "DBusMenuExporter.moc"

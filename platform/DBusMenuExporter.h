#pragma once
#include "platform/StatusNotifierTypes.h"

#include <QDBusContext>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <optional>

class QAction;
class QDBusConnection;
#include <QMenu>
class QTimer;
class DBusMenuAdaptor;

// Shows a QMenu to a panel over com.canonical.dbusmenu: the panel reads the entries with GetLayout and
// draws the menu itself, and a click comes back as Event, which triggers the entry's action. Only
// what changes is sent: a new menu as LayoutUpdated of the whole, entries added to or removed from
// a submenu as LayoutUpdated of the entry that opens it, a changed entry as ItemsPropertiesUpdated.
class DBusMenuExporter : public QObject, protected QDBusContext {
    Q_OBJECT
    friend class DBusMenuAdaptor;
public:
    explicit DBusMenuExporter(QObject* parent = nullptr);
    ~DBusMenuExporter() override;

    // Exports the menu object at the path; false when the path is taken.
    bool exportOn(const QDBusConnection& connection, const QString& path);
    // The menu to show; a new menu replaces the whole layout.
    void setMenu(QMenu* menu);
    QMenu* menu() const { return m_menu; }
    quint32 revision() const { return m_revision; }

    // The one translation of a status-menu entry into what the panel shows.
    static QVariantMap properties(const QAction* action);
    // "&&" is a plain "&" and "&x" marks a mnemonic in Qt; dbusmenu writes "_x" and "__".
    static QString label(const QString& qtText);

    // What the bus object sends in one reply at most: a quarter of the largest array the D-Bus protocol
    // allows (64 MiB; a whole message may be 128 MiB), half of the bus daemon's own default message
    // limit. A reply past the protocol's limits makes the bus drop the connection, and with it every
    // name the program owns.
    static constexpr qsizetype kReplyLimit = 16 * 1024 * 1024;

    // Used by the bus object. The bounded forms give nothing when the reply would pass the limit; they
    // stop building it there, so a request costs at most what the limit allows.
    DBusMenuLayoutItem layout(qint32 id, int depth, const QStringList& names);
    std::optional<DBusMenuLayoutItem> boundedLayout(qint32 id, int depth, const QStringList& names,
                                                    qsizetype limit = kReplyLimit);
    // Each id once, in the order first asked, unknown ids left out.
    std::optional<DBusMenuItemList> groupProperties(const QList<int>& ids, const QStringList& names,
                                                    qsizetype limit = kReplyLimit);
    bool knows(qint32 id) const;
    QVariantMap propertiesOf(qint32 id, const QStringList& names) const;
    void handleEvent(qint32 id, const QString& eventId);

Q_SIGNALS:
    // The panel opened or closed the menu.
    void menuOpened();
    void menuClosed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Reply;
    QVariantMap chosenProperties(qint32 id, const Reply& reply) const;
    bool layoutInto(qint32 id, int depth, Reply& reply, DBusMenuLayoutItem& item);
    qint32 idOf(QAction* action);
    qint32 adopt(QAction* action);
    QAction* actionOf(qint32 id) const;
    void forget(QAction* action);
    // What is kept of an id: its entry, what was sent of it, a change waiting.
    void dropId(qint32 id);
    void dropGoneEntries();
    void watch(QMenu* menu, qint32 parentId);
    void sendChanges();

    DBusMenuAdaptor* m_adaptor = nullptr;
    QPointer<QMenu> m_menu;
    QHash<QAction*, qint32> m_ids;
    QHash<qint32, QPointer<QAction>> m_actions;
    // While a new menu is taken in: the entries of the one before that it has not taken over yet.
    QHash<QAction*, qint32> m_previous;
    // What the panel was last told of each entry, so that only a real change is sent.
    QHash<qint32, QVariantMap> m_sent;
    QSet<qint32> m_dirty;
    // Every menu shown, by the id of the entry that opens it (0 for the menu itself), and the entries
    // whose submenus gained or lost entries since the panel was last told.
    QHash<QMenu*, qint32> m_menuParents;
    QSet<qint32> m_layoutDirty;
    QTimer* m_flush = nullptr;
    qint32 m_nextId = 1;
    quint32 m_revision = 1;
};

// The menu as a panel reads it: the entries' properties and layout, whole or one submenu at a time,
// always current, also for a change that has not yet been announced.
#include "platform/DBusMenuExporter.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QMenu>
#include <QtTest>

class TestMenuExporter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void layoutOfTheWholeMenu();
    void oneSubmenuAtTheDepthAsked_data();
    void oneSubmenuAtTheDepthAsked();
    void changesShowAtOnce_data();
    void changesShowAtOnce();
    void onlyTheNamedProperties();
    void entriesThatGoAreForgotten_data();
    void entriesThatGoAreForgotten();
    void aNewMenuKeepsWhatItTakesOver();
    void aReplyPastTheLimitIsRefused_data();
    void aReplyPastTheLimitIsRefused();
    void repeatedIdsAndNamesAreTakenOnce();
    void overTheBusRepeatedEventsAndIdsAreTakenOnce();
    void aCallerWith64RequestsWaitingIsRefused();

private:
    qint32 idAt(qint32 parent, int index) { return m_exporter->layout(parent, 1, {}).children.at(index).id; }

    QMenu* m_menu = nullptr;
    QMenu* m_submenu = nullptr;
    QAction* m_plain = nullptr;
    QAction* m_opener = nullptr;
    DBusMenuExporter* m_exporter = nullptr;
};

void TestMenuExporter::init()
{
    m_menu = new QMenu;
    m_plain = m_menu->addAction(QStringLiteral("Tom && Jerry's &nap_time"));
    m_menu->addSeparator();
    QAction* off = m_menu->addAction(QStringLiteral("Off"));
    off->setEnabled(false);
    QAction* hidden = m_menu->addAction(QStringLiteral("Hidden"));
    hidden->setVisible(false);
    m_submenu = new QMenu(m_menu);
    for (int i = 0; i < 3; ++i)
        m_submenu->addAction(QStringLiteral("Entry %1").arg(i));
    m_opener = m_menu->addMenu(m_submenu);
    m_opener->setText(QStringLiteral("Opens"));
    m_exporter = new DBusMenuExporter;
    m_exporter->setMenu(m_menu);
}

void TestMenuExporter::cleanup()
{
    delete m_exporter;
    delete m_menu;
}

void TestMenuExporter::layoutOfTheWholeMenu()
{
    const DBusMenuLayoutItem root = m_exporter->layout(0, -1, {});
    QCOMPARE(root.id, 0);
    QCOMPARE(root.properties, (QVariantMap{{"children-display", "submenu"}}));
    QCOMPARE(root.children.size(), 5);
    const QList<QVariantMap> expected = {
        {{"label", "Tom & Jerry's _nap__time"}, {"enabled", true}},
        {{"type", "separator"}},
        {{"label", "Off"}, {"enabled", false}},
        // Qt counts a hidden entry as disabled.
        {{"label", "Hidden"}, {"enabled", false}, {"visible", false}},
        {{"label", "Opens"}, {"enabled", true}, {"children-display", "submenu"}},
    };
    QSet<qint32> ids;
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(root.children.at(i).properties, expected.at(i));
        ids.insert(root.children.at(i).id);
    }
    QCOMPARE(root.children.at(4).children.size(), 3);
    QCOMPARE(root.children.at(4).children.at(2).properties.value("label"), QVariant("Entry 2"));
    ids.insert(root.children.at(4).children.at(2).id);
    QCOMPARE(ids.size(), 6);
    QVERIFY(!ids.contains(0));
}

void TestMenuExporter::oneSubmenuAtTheDepthAsked_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("children");
    QTest::newRow("the submenu's entries") << 1 << 3;
    QTest::newRow("all below it") << -1 << 3;
    QTest::newRow("the opener alone") << 0 << 0;
}

void TestMenuExporter::oneSubmenuAtTheDepthAsked()
{
    QFETCH(int, depth);
    QFETCH(int, children);
    const qint32 opener = idAt(0, 4);
    const DBusMenuLayoutItem item = m_exporter->layout(opener, depth, {});
    QCOMPARE(item.id, opener);
    QCOMPARE(item.properties.value("label"), QVariant("Opens"));
    QCOMPARE(item.children.size(), children);
    for (const DBusMenuLayoutItem& child : item.children) {
        QVERIFY(child.properties.value("label").toString().startsWith("Entry "));
        QVERIFY(child.children.isEmpty());
    }
    // A plain entry has no children to give.
    QVERIFY(m_exporter->layout(idAt(0, 0), -1, {}).children.isEmpty());
}

void TestMenuExporter::changesShowAtOnce_data()
{
    QTest::addColumn<bool>("announcedFirst");
    QTest::newRow("before the panel is told") << false;
    QTest::newRow("after the panel is told") << true;
}

// What the panel reads is the entry as it is now: a change is announced on the next turn of the event
// loop, and a panel that reads before then must not see the old entry.
void TestMenuExporter::changesShowAtOnce()
{
    QFETCH(bool, announcedFirst);
    const qint32 plain = idAt(0, 0);
    m_exporter->layout(0, -1, {});
    m_plain->setText(QStringLiteral("Renamed"));
    m_plain->setEnabled(false);
    m_submenu->actions().at(1)->setVisible(false);
    if (announcedFirst)
        QCoreApplication::processEvents();
    const DBusMenuLayoutItem root = m_exporter->layout(0, -1, {});
    QCOMPARE(root.children.at(0).id, plain);
    QCOMPARE(root.children.at(0).properties, (QVariantMap{{"label", "Renamed"}, {"enabled", false}}));
    QCOMPARE(root.children.at(4).children.at(1).properties.value("visible"), QVariant(false));
    QCOMPARE(m_exporter->propertiesOf(plain, {}), root.children.at(0).properties);

    // An entry added to the submenu is there at once, after the others.
    m_submenu->addAction(QStringLiteral("New entry"));
    if (announcedFirst)
        QCoreApplication::processEvents();
    const DBusMenuLayoutItem submenu = m_exporter->layout(idAt(0, 4), 1, {});
    QCOMPARE(submenu.children.size(), 4);
    QCOMPARE(submenu.children.at(3).properties.value("label"), QVariant("New entry"));
}

void TestMenuExporter::onlyTheNamedProperties()
{
    const DBusMenuLayoutItem root = m_exporter->layout(0, 1, {QStringLiteral("label"), QStringLiteral("nothing")});
    QCOMPARE(root.properties, QVariantMap());
    QCOMPARE(root.children.at(0).properties, (QVariantMap{{"label", "Tom & Jerry's _nap__time"}}));
    QCOMPARE(root.children.at(1).properties, QVariantMap());
    m_plain->setText(QStringLiteral("Renamed"));
    QCOMPARE(m_exporter->propertiesOf(idAt(0, 0), {QStringLiteral("label")}), (QVariantMap{{"label", "Renamed"}}));
}

void TestMenuExporter::entriesThatGoAreForgotten_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("taken out, still alive") << "removed";
    QTest::newRow("deleted") << "deleted";
    QTest::newRow("its submenu deleted") << "submenu deleted";
}

// An entry that left the menu can be neither read nor clicked, and the rest keep their ids.
void TestMenuExporter::entriesThatGoAreForgotten()
{
    QFETCH(QString, how);
    const qint32 plain = idAt(0, 0);
    const qint32 opener = idAt(0, 4);
    const qint32 inSubmenu = idAt(opener, 1);
    QAction* entry = m_submenu->actions().at(1);
    QSignalSpy triggered(entry, &QAction::triggered);
    if (how == "removed") {
        m_submenu->removeAction(entry);
    } else if (how == "deleted") {
        delete entry;
    } else {
        delete m_submenu;
        m_submenu = nullptr;
    }
    QVERIFY(!m_exporter->knows(inSubmenu));
    QCOMPARE(m_exporter->propertiesOf(inSubmenu, {}), QVariantMap());
    m_exporter->handleEvent(inSubmenu, QStringLiteral("clicked"));
    QCoreApplication::processEvents();
    if (how == "removed")
        QCOMPARE(triggered.size(), 0);
    QVERIFY(m_exporter->knows(plain));
    QCOMPARE(idAt(0, 0), plain);
    if (m_submenu) {
        QCOMPARE(idAt(0, 4), opener);
        QCOMPARE(m_exporter->layout(opener, 1, {}).children.size(), 2);
    } else {
        // A submenu that goes takes the entry that opened it.
        QCOMPARE(m_exporter->layout(0, 1, {}).children.size(), 4);
        QVERIFY(!m_exporter->knows(opener));
    }
    // Entries made afterwards, perhaps where the old ones were, get ids of their own.
    // Made at once, as the memory of the gone entries is free to be taken.
    QList<QAction*> added;
    for (int i = 0; i < 10; ++i)
        added << new QAction(m_menu);
    for (int i = 0; i < 10; ++i)
        added.at(i)->setText(QStringLiteral("New %1").arg(i));
    m_menu->addActions(added);
    for (bool eventLoopRan : {false, true}) {
        if (eventLoopRan)
            QCoreApplication::processEvents();
        const QList<DBusMenuLayoutItem> top = m_exporter->layout(0, 1, {}).children;
        QCOMPARE(top.size(), (m_submenu ? 5 : 4) + 10);
        for (const DBusMenuLayoutItem& item : top.mid(top.size() - 10)) {
            QVERIFY(item.id != inSubmenu && item.id != opener);
            QVERIFY(m_exporter->knows(item.id));
            QCOMPARE(item.properties.value("label").toString().left(4), QStringLiteral("New "));
        }
    }
    if (how == "removed")
        delete entry;
}

// A new menu that takes over a submenu of the old one (a status menu built again keeps its templates):
// the entries taken over keep their ids and read as they are now, the old menu's other entries are
// forgotten, and the new entries get ids never handed out.
void TestMenuExporter::aNewMenuKeepsWhatItTakesOver()
{
    const qint32 plain = idAt(0, 0);
    const qint32 opener = idAt(0, 4);
    QList<qint32> kept;
    for (int i = 0; i < 3; ++i)
        kept << idAt(opener, i);
    QSignalSpy plainTriggered(m_plain, &QAction::triggered);
    // Changed, not yet announced, when the new menu comes.
    m_submenu->actions().at(0)->setText(QStringLiteral("Changed"));

    auto next = std::make_unique<QMenu>();
    QAction* fresh = next->addAction(QStringLiteral("Fresh"));
    QAction* reopener = next->addAction(QStringLiteral("Opens again"));
    reopener->setMenu(m_submenu);
    m_exporter->setMenu(next.get());

    const DBusMenuLayoutItem root = m_exporter->layout(0, -1, {});
    QCOMPARE(root.children.size(), 2);
    const DBusMenuLayoutItem& submenu = root.children.at(1);
    QCOMPARE(submenu.properties.value("label"), QVariant("Opens again"));
    QCOMPARE(submenu.children.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(submenu.children.at(i).id, kept.at(i));
        QCOMPARE(submenu.children.at(i).properties.value("label"),
                 QVariant(i == 0 ? QStringLiteral("Changed") : QStringLiteral("Entry %1").arg(i)));
    }
    QCOMPARE(m_exporter->layout(submenu.id, 1, {}).children.size(), 3);
    for (qint32 id : {root.children.at(0).id, submenu.id})
        QVERIFY(id > kept.last() && id != plain && id != opener);
    for (qint32 gone : {plain, opener})
        QVERIFY(!m_exporter->knows(gone));
    m_exporter->handleEvent(plain, QStringLiteral("clicked"));
    QCoreApplication::processEvents();
    QCOMPARE(plainTriggered.size(), 0);

    // The submenu is followed under its new opener.
    m_submenu->addAction(QStringLiteral("Entry 3"));
    QCOMPARE(m_exporter->layout(submenu.id, 1, {}).children.size(), 4);
    QSignalSpy freshTriggered(fresh, &QAction::triggered);
    m_exporter->handleEvent(root.children.at(0).id, QStringLiteral("clicked"));
    QCoreApplication::processEvents();
    QCOMPARE(freshTriggered.size(), 1);
}

void TestMenuExporter::aReplyPastTheLimitIsRefused_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QChar>("letter");
    QTest::addColumn<int>("limitKb");
    QTest::addColumn<bool>("answered");
    // 200 titles of 1,000 letters: 200,000 bytes in ASCII, 600,000 in UTF-8 for the euro sign.
    QTest::newRow("submenu, within") << "layout" << QChar('a') << 1024 << true;
    QTest::newRow("submenu, past") << "layout" << QChar('a') << 150 << false;
    QTest::newRow("submenu, past in UTF-8 only") << "layout" << QChar(0x20AC) << 500 << false;
    QTest::newRow("whole menu, past") << "whole layout" << QChar('a') << 150 << false;
    QTest::newRow("group, within") << "group" << QChar(0x20AC) << 1024 << true;
    QTest::newRow("group, past") << "group" << QChar('a') << 150 << false;
}

// A panel that opens a submenu of many long templates reads it while it fits; past the limit the reply
// is refused instead of sent, as the bus would drop the program for it.
void TestMenuExporter::aReplyPastTheLimitIsRefused()
{
    QFETCH(QString, request);
    QFETCH(QChar, letter);
    QFETCH(int, limitKb);
    QFETCH(bool, answered);
    m_submenu->clear();
    for (int i = 0; i < 200; ++i)
        m_submenu->addAction(QString(1000, letter));
    const qint32 opener = idAt(0, 4);
    const qsizetype limit = qsizetype(limitKb) * 1024;
    if (request == "group") {
        QList<int> ids;
        for (const DBusMenuLayoutItem& child : m_exporter->layout(opener, 1, {}).children)
            ids << child.id;
        const std::optional<DBusMenuItemList> items = m_exporter->groupProperties(ids, {}, limit);
        QCOMPARE(items.has_value(), answered);
        if (answered)
            QCOMPARE(items->size(), 200);
        return;
    }
    const std::optional<DBusMenuLayoutItem> item = m_exporter->boundedLayout(request == "layout" ? opener : 0, -1, {}, limit);
    QCOMPARE(item.has_value(), answered);
    if (answered) {
        QCOMPARE(item->children.size(), 200);
        QCOMPARE(item->children.last().properties.value("label"), QVariant(QString(1000, letter)));
    }
    // The properties of one entry stay small whatever the limit of a whole reply.
    QVERIFY(m_exporter->boundedLayout(opener, 0, {}, limit).has_value());
}

void TestMenuExporter::repeatedIdsAndNamesAreTakenOnce()
{
    const qint32 plain = idAt(0, 0);
    const qint32 opener = idAt(0, 4);
    const std::optional<DBusMenuItemList> items = m_exporter->groupProperties(
        {plain, plain, 99999, opener, plain, opener}, {"label", "enabled", "label", "no-such-name"});
    QVERIFY(items.has_value());
    QCOMPARE(items->size(), 2);
    QCOMPARE(items->at(0).id, plain);
    QCOMPARE(items->at(0).properties, (QVariantMap{{"label", "Tom & Jerry's _nap__time"}, {"enabled", true}}));
    QCOMPARE(items->at(1).id, opener);
    QCOMPARE(items->at(1).properties, (QVariantMap{{"label", "Opens"}, {"enabled", true}}));
    QVERIFY(m_exporter->groupProperties({99999, -1}, {})->isEmpty());
}

namespace {
// The menu exported on the session bus and a caller of its own, as a panel would be.
struct OnTheBus {
    explicit OnTheBus(DBusMenuExporter* exporter)
        : caller(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("panel")))
    {
        registerStatusNotifierTypes();
        exported = exporter->exportOn(QDBusConnection::sessionBus(), QStringLiteral("/MenuBar"));
    }
    ~OnTheBus()
    {
        QDBusConnection::sessionBus().unregisterObject(QStringLiteral("/MenuBar"));
        QDBusConnection::disconnectFromBus(QStringLiteral("panel"));
    }
    QDBusMessage call(const QString& member, const QVariantList& arguments) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(),
                                                              QStringLiteral("/MenuBar"),
                                                              QStringLiteral("com.canonical.dbusmenu"), member);
        message.setArguments(arguments);
        return message;
    }
    bool exported = false;
    QDBusConnection caller;
};
} // namespace

// A panel that names an entry twice in one group: one click, and an unknown id reported once.
void TestMenuExporter::overTheBusRepeatedEventsAndIdsAreTakenOnce()
{
    OnTheBus bus(m_exporter);
    QVERIFY(bus.exported);
    const qint32 plain = idAt(0, 0);
    QSignalSpy clicked(m_plain, &QAction::triggered);
    const DBusMenuEvent click{plain, QStringLiteral("clicked"), QDBusVariant(QString()), 0};
    const DBusMenuEvent unknown{99999, QStringLiteral("clicked"), QDBusVariant(QString()), 0};
    const QDBusPendingCall events = bus.caller.asyncCall(
        bus.call(QStringLiteral("EventGroup"), {QVariant::fromValue(DBusMenuEventList{click, unknown, click, unknown})}));
    QTRY_VERIFY(events.isFinished());
    QCOMPARE(events.reply().type(), QDBusMessage::ReplyMessage);
    QCOMPARE(qdbus_cast<QList<int>>(events.reply().arguments().at(0)), QList<int>{99999});
    QTRY_COMPARE(clicked.size(), 1);
    QTest::qWait(100);
    QCOMPARE(clicked.size(), 1);

    const QDBusPendingCall shown = bus.caller.asyncCall(
        bus.call(QStringLiteral("AboutToShowGroup"), {QVariant::fromValue(QList<int>{plain, 99999, 99999, -5, plain, -5})}));
    QTRY_VERIFY(shown.isFinished());
    QCOMPARE(shown.reply().type(), QDBusMessage::ReplyMessage);
    QCOMPARE(qdbus_cast<QList<int>>(shown.reply().arguments().at(0)), QList<int>());
    QCOMPARE(qdbus_cast<QList<int>>(shown.reply().arguments().at(1)), (QList<int>{99999, -5}));
}

// A caller that sends requests and reads no reply: 64 wait for their turn, the next is refused.
void TestMenuExporter::aCallerWith64RequestsWaitingIsRefused()
{
    OnTheBus bus(m_exporter);
    QVERIFY(bus.exported);
    QList<QDBusPendingCall> calls;
    for (int i = 0; i < 65; ++i)
        calls << bus.caller.asyncCall(bus.call(QStringLiteral("GetLayout"), {0, -1, QStringList()}));
    // The event loop stands still meanwhile, so that all 65 are there before the first is answered.
    QThread::msleep(2000);
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(calls.cbegin(), calls.cend(), [](const QDBusPendingCall& c) { return c.isFinished(); }),
                             20000);
    for (int i = 0; i < 64; ++i)
        QCOMPARE(calls.at(i).reply().type(), QDBusMessage::ReplyMessage);
    QCOMPARE(calls.last().reply().errorName(), QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"));
    // Once the replies are read, the caller is answered again.
    const QDBusPendingCall again = bus.caller.asyncCall(bus.call(QStringLiteral("GetLayout"), {0, -1, QStringList()}));
    QTRY_VERIFY(again.isFinished());
    QCOMPARE(again.reply().type(), QDBusMessage::ReplyMessage);
}

QTEST_MAIN(TestMenuExporter)
#include "tst_menuexporter.moc"

// The status item as a StatusNotifierItem, shown by the real ayatana-indicator-application service on
// the test's own session bus, and its menu read and clicked over dbusmenu by a host written here.
#include "app/App.h"
#include "app/ZOKANSMenuItem.h"
#include "platform/Picture.h"
#include "core/Pictures.h"
#include "core/Templates.h"
#include "preferences/TemplateEditor.h"
#include "core/ZOKARestoloClass.h"
#include "core/ZOKATimer.h"
#include "mainwindow/QuorlinWindow.h"
#include "platform/RunningCopy.h"
#include "platform/SingleInstance.h"
#include "platform/SqliteDb.h"
#include "platform/StatusItem.h"
#include "platform/StatusNotifierItem.h"
#include "platform/StatusNotifierTypes.h"
#include "preferences/PrefWindow.h"
#include "service/ServiceWindow.h"
#include "service/ZOKAAboutBox.h"
#include "support/DbusMock.h"
#include "support/IndicatorService.h"
#include "support/TemplateRows.h"
#include "support/TestFolders.h"
#include "support/TimeBounds.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QtEndian>
#include <QtTest>

namespace {

// Launches the application object as the program does, in fresh folders.
class Launch {
public:
    // Builds the App as a launch would: preferences first, then Event_Open, then each running pair
    // stored as a Latin-1 column name and a qint32 value, then Event_NewDocument. For example
    // {{"running_minutes", 5}} stores 5 minutes before the new document, which leaves "Start
    // Restolo" enabled; with nothing stored, the menu test finds it disabled.
    explicit Launch(std::initializer_list<std::pair<const char*, int>> running = {})
    {
        // The preferences file is written before the App is constructed. With mainWindow false, a
        // launch with a panel leaves no main window, and the "does nothing" click case relies on
        // that when it checks that no QuorlinWindow exists.
        writeTextFile(folders.preferencesFile(), QJsonDocument(QJsonObject{{"mainWindow", false}}).toJson());
        app = new class App;
        setCurrentApp(app);
        app->Event_Open();
        for (const auto& [column, value] : running)
            app->actualQuorlinItem->setActualRestoloValue(QLatin1String(column), qint32(value));
        app->Event_NewDocument();
    }
    // Windows are closed while the App still exists, and menus are left alone. After the App is
    // deleted, posted deferred deletes are flushed so that objects released with deleteLater are
    // gone before the next test function launches again.
    ~Launch()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && !qobject_cast<QMenu*>(window))
                window->close();
        delete app;
        setCurrentApp(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The bus name comes from the running notifier item itself. The host reads that service's menu
    // at /MenuBar, the path that isListed also requires.
    QString service() const { return app->statusItem->notifierItem()->serviceName(); }
    MenuHost host() const { return MenuHost(service(), QStringLiteral("/MenuBar")); }

    TestFolders folders;
    class App* app;
};

// Registration with the watcher is asynchronous, so callers poll this with QTRY. It is true when
// any application the indicator reports has this service and exports its menu at /MenuBar.
bool isListed(const IndicatorService& indicator, const QString& service)
{
    const auto apps = indicator.applications();
    return std::any_of(apps.cbegin(), apps.cend(), [&](const IndicatorService::Application& a) {
        return a.service == service && a.menuPath == QLatin1String("/MenuBar");
    });
}

// Collects the signals a host receives.
class SignalLog : public QObject {
    Q_OBJECT
public:
    // Messages are kept in the order the host received them, so constLast is the newest signal.
    QList<QDBusMessage> messages;
public Q_SLOTS:
    void take(const QDBusMessage& message) { messages.append(message); }
};

// An icon pixmap of the bus (ARGB, network byte order) against a picture.
bool samePixels(const SniIconPixmap& sent, const QImage& picture)
{
    const QImage expected = picture.convertToFormat(QImage::Format_ARGB32);
    if (sent.width != expected.width() || sent.height != expected.height()
        || sent.bytes.size() != qsizetype(sent.width) * sent.height * 4) {
        qWarning("size %dx%d, %lld bytes, against %dx%d", sent.width, sent.height, qlonglong(sent.bytes.size()),
                 expected.width(), expected.height());
        return false;
    }
    // Each pixel is 4 bytes in row order, so on a 22-wide icon, pixel (3,1) starts at byte
    // 4*(1*22+3) = 100.
    const auto* data = reinterpret_cast<const uchar*>(sent.bytes.constData());
    for (int y = 0; y < sent.height; ++y) {
        for (int x = 0; x < sent.width; ++x) {
            // Compared premultiplied: a nearly clear pixel's colour is lost in rounding on the way.
            const QRgb got = qPremultiply(qFromBigEndian<quint32>(data + 4 * (y * sent.width + x)));
            const QRgb want = qPremultiply(expected.pixel(x, y));
            const auto near = [](int a, int b) { return qAbs(a - b) <= 1; };
            if (!near(qAlpha(got), qAlpha(want)) || !near(qRed(got), qRed(want)) || !near(qGreen(got), qGreen(want))
                || !near(qBlue(got), qBlue(want))) {
                qWarning("pixel %d,%d: %08x against %08x", x, y, got, want);
                return false;
            }
        }
    }
    return true;
}

// Logs the menu's ItemsPropertiesUpdated and LayoutUpdated signals as the host receives them.
bool listen(const MenuHost& host, const QString& service, SignalLog& updates, SignalLog& layouts)
{
    QDBusConnection bus = host.connection();
    return bus.connect(service, "/MenuBar", "com.canonical.dbusmenu", "ItemsPropertiesUpdated", &updates,
                       SLOT(take(QDBusMessage)))
        && bus.connect(service, "/MenuBar", "com.canonical.dbusmenu", "LayoutUpdated", &layouts,
                       SLOT(take(QDBusMessage)));
}

// Returns null for any action that is not a ZOKANSMenuItem.
ZOKANSMenuItem* entry(QAction* action)
{
    return qobject_cast<ZOKANSMenuItem*>(action);
}

} // namespace

class TestStatusNotifier : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void theIndicatorListsTheItem();
    void theMenuOverTheBusIsTheStatusMenu_data();
    void theMenuOverTheBusIsTheStatusMenu();
    void clicksRunTheCommands_data();
    void clicksRunTheCommands();
    void startAndStopRetitleTheEntryOnly();
    void templateChangesTellThePanelOnlyWhatChanged();
    void theOpenMenuShowsTheAlternateImage();
    void theLabelFollowsTheCountdown();
    void aWatcherThatComesLaterOrReturnsTakesTheItem();
    void aSecondStartShowsTheRunningWindow();
    void aSecondStartWaitsForTheRunningCopy_data();
    void aSecondStartWaitsForTheRunningCopy();

private:
    // One indicator instance serves every test function. Tests that need a panel start it, and
    // cleanup stops it, so each function begins with no watcher on the bus.
    IndicatorService m_indicator;
};

// A missing indicator program fails the whole run instead of letting the panel tests be skipped.
void TestStatusNotifier::initTestCase()
{
    if (!QFileInfo(IndicatorService::program()).isExecutable())
        QFAIL("ayatana-indicator-application is not installed (setup.sh installs it)");
}

void TestStatusNotifier::cleanup()
{
    m_indicator.stop();
}

void TestStatusNotifier::theIndicatorListsTheItem()
{
    QVERIFY(m_indicator.start());
    Launch launch;
    // With a watcher running, the item goes to the panel, and its menu holds 57 entries.
    QCOMPARE(launch.app->statusItem->place(), StatusItem::Place::Panel);
    QCOMPARE(launch.app->items.size(), 57);
    QTRY_VERIFY(isListed(m_indicator, launch.service()));
    // constFirst assumes the launched item is the only application the indicator lists, and the
    // QTRY above has already ensured it is listed.
    const IndicatorService::Application listed = m_indicator.applications().constFirst();
    QCOMPARE(listed.label, QString());
    QCOMPARE(listed.id, QStringLiteral("zoka-restolo"));

    // Panels that draw named icons only (the ayatana library's) get a name that their theme path holds.
    QCOMPARE(listed.icon, QStringLiteral("zoka-restolo"));
    QVERIFY2(IndicatorService::iconFileExists(listed), qPrintable(listed.iconPath));

    // The remaining properties are read over the bus from the item, not from the indicator's copy.
    const MenuHost host = launch.host();
    QCOMPARE(host.itemProperty("ItemIsMenu").toBool(), true);
    QCOMPARE(host.itemProperty("Status").toString(), QStringLiteral("Active"));
    QCOMPARE(host.itemProperty("Category").toString(), QStringLiteral("ApplicationStatus"));
    // The icon travels as pixels too, at 1x and at 2x, so that a scaled panel shows it sharp: ARGB in
    // network byte order, pixel for pixel the status picture.
    const SniIconPixmapList icon = qdbus_cast<SniIconPixmapList>(host.itemProperty("IconPixmap"));
    // Exactly two pixmaps are sent, the 22-pixel 1x one first and the 44-pixel 2x one last.
    QCOMPARE(icon.size(), 2);
    QCOMPARE(icon.first().width, 22);
    QCOMPARE(icon.last().width, 44);
    QCOMPARE(icon.last().height, 44);
    // The expected image is assembled from the application icon's 1x and 2x images, its
    // Transparent setting and the icon mask. composed() gives the 1x picture and composedAt(2) the
    // 2x picture that each pixmap must match.
    Picture status(app_icon()->image);
    status.image2x = app_icon()->image2x;
    status.Transparent = app_icon()->Transparent;
    status.mask = app_icon_mask();
    QVERIFY(status.hasHiRes());
    QVERIFY(samePixels(icon.first(), status.composed()));
    QVERIFY(samePixels(icon.last(), status.composedAt(2)));
    // No watcher window of our own: the XEmbed tray icon is never made while the panel shows the item.
    QVERIFY(launch.app->statusItem->findChildren<QSystemTrayIcon*>().isEmpty());
}

void TestStatusNotifier::theMenuOverTheBusIsTheStatusMenu_data()
{
    // Zero templates leaves the template submenu empty and disabled. Three templates exercise the
    // mnemonic escaping through the second title.
    QTest::addColumn<int>("templates");
    QTest::newRow("no templates") << 0;
    QTest::newRow("three templates, one with & and _ in its title") << 3;
}

void TestStatusNotifier::theMenuOverTheBusIsTheStatusMenu()
{
    QFETCH(int, templates);
    QVERIFY(m_indicator.start());
    Launch launch;
    const MenuHost host = launch.host();
    // The revision is taken before any template exists, so the announced revision can be shown to
    // have grown.
    unsigned firstRevision = 0;
    host.layout(&firstRevision);
    SignalLog layouts;
    // The subscription comes before the templates are inserted and the menu is rebuilt, so the
    // LayoutUpdated of the rebuild cannot be missed.
    QVERIFY(host.connection().connect(launch.service(), "/MenuBar", "com.canonical.dbusmenu", "LayoutUpdated",
                                      &layouts, SLOT(take(QDBusMessage))));
    for (int i = 1; i <= templates; ++i) {
        TemplateRow row;
        // Only the second row (i == 2) gets the title with "&" and "_", and it is later expected
        // at index 1 of the template submenu.
        row.titel = i == 2 ? QStringLiteral("Tom & Jerry_night") : QStringLiteral("Template %1").arg(i);
        QVERIFY(insertTemplate(*launch.app->TemplateDB, row));
    }
    if (templates > 0) {
        // The rows were written straight to the database, and the menu shows them only after this
        // rebuild.
        launch.app->CreateMainMenu();
        // A panel re-reads the menu only when told: the rebuild announces its new revision, for the root.
        QTRY_VERIFY(!layouts.messages.isEmpty());
        // LayoutUpdated carries (revision, parent id). Parent 0 means the whole tree from the root
        // changed.
        const QList<QVariant> announced = layouts.messages.constLast().arguments();
        QCOMPARE(announced.value(1).toInt(), 0);
        QVERIFY(announced.value(0).toUInt() > firstRevision);
        unsigned revision = 0;
        // A fresh GetLayout must report the same revision the signal announced, so a panel that
        // re-reads after the signal gets the new menu.
        host.layout(&revision);
        QCOMPARE(revision, announced.value(0).toUInt());
    }

    const MenuHost::Entry root = host.layout();
    // The flattened bus layout is compared index by index with app->items, so both must list
    // entries in the same order. With 3 templates that is 57 + 3 = 60 entries on each side.
    const QList<MenuHost::Entry> shown = MenuHost::flatten(root);
    QCOMPARE(shown.size(), 57 + templates);
    QCOMPARE(launch.app->items.size(), 57 + templates);
    for (int i = 0; i < shown.size(); ++i) {
        const ZOKANSMenuItem* item = entry(launch.app->items.at(i));
        const QVariantMap& properties = shown.at(i).properties;
        if (item->isSeparator()) {
            QCOMPARE(properties.value("type").toString(), QStringLiteral("separator"));
            continue;
        }
        // dbusmenu marks mnemonics with "_": a literal one is doubled, an "&" stays as it is.
        QCOMPARE(shown.at(i).label().replace(QStringLiteral("__"), QStringLiteral("_")), item->Title());
        QCOMPARE(properties.value("enabled").toBool(), item->isEnabled());
        // "children-display" is "submenu" exactly for items that own a submenu, and absent or
        // different otherwise.
        QCOMPARE(properties.value("children-display").toString() == QLatin1String("submenu"), item->submenu() != nullptr);
    }
    // Top level as the status menu shows it; the start/stop entry is off with no time stored.
    QCOMPARE(root.children.size(), 13);
    QCOMPARE(root.children.at(1).label(), QStringLiteral("Start Restolo"));
    QCOMPARE(root.children.at(1).properties.value("enabled").toBool(), false);
    // The template parent is enabled only when it has at least one child.
    QCOMPARE(root.children.at(3).properties.value("enabled").toBool(), templates > 0);
    QCOMPARE(root.children.at(3).children.size(), templates);
    if (templates > 0)
        QCOMPARE(root.children.at(3).children.at(1).label(), QStringLiteral("Tom & Jerry__night"));
    QCOMPARE(root.children.at(4).children.size(), 4);
    QCOMPARE(root.children.at(4).children.at(2).children.at(7).label(), QStringLiteral("in 120 min."));
}

void TestStatusNotifier::clicksRunTheCommands_data()
{
    // Each row gives the chain of labels from the root down to the entry to click, and the effect
    // the click should have.
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("opens");
    QTest::newRow("show window") << QStringList{"Show Restolo"} << "main";
    QTest::newRow("about") << QStringList{"About ZOKA Restolo"} << "about";
    QTest::newRow("service center") << QStringList{"ZOKA Service Center"} << "service";
    QTest::newRow("preferences") << QStringList{"Preferences"} << "preferences";
    QTest::newRow("preset: sleep in 30 min.") << QStringList{"Start Preset", "Sleep Mode", "in 30 min."} << "countdown";
    QTest::newRow("a submenu parent does nothing") << QStringList{"Start Preset"} << "nothing";
}

void TestStatusNotifier::clicksRunTheCommands()
{
    QFETCH(QStringList, path);
    QFETCH(QString, opens);
    QVERIFY(m_indicator.start());
    Launch launch;
    const MenuHost host = launch.host();
    // find walks the layout by labels and gives an id above 0 only when the whole path exists.
    const int id = host.find(path);
    QVERIFY(id > 0);
    QVERIFY(host.click(id));
    if (opens == "main") {
        QTRY_VERIFY(QuorlinWindow::existing() && QuorlinWindow::existing()->isVisible());
        // userOpen is set when the window is opened on request, as the second-start test also
        // expects.
        QVERIFY(QuorlinWindow::existing()->userOpen);
    } else if (opens == "about") {
        QTRY_VERIFY(ZOKAAboutBox::existing() && ZOKAAboutBox::existing()->isVisible());
    } else if (opens == "service") {
        QTRY_VERIFY(ServiceWindow::existing() && ServiceWindow::existing()->isVisible());
    } else if (opens == "preferences") {
        QTRY_VERIFY(PrefWindow::existing() && PrefWindow::existing()->isVisible());
    } else if (opens == "countdown") {
        // A preset click starts a countdown: mode 2, with type 2 and 30 running minutes stored.
        // Mode 0 is set afterwards so the countdown does not keep running into teardown.
        QTRY_COMPARE(launch.app->QuorlinTimer->Mode(), 2);
        QCOMPARE(launch.app->actualQuorlinItem->getActualRestoloValue("type", 0), 2);
        QCOMPARE(launch.app->actualQuorlinItem->getActualRestoloValue("running_minutes", 0), 30);
        launch.app->QuorlinTimer->setMode(0);
    } else {
        // Nothing can be polled for an absence, so a fixed 200 ms gives a wrongly handled click
        // time to show.
        QTest::qWait(200);
        QCOMPARE(launch.app->QuorlinTimer->Mode(), 0);
        QVERIFY(!QuorlinWindow::existing());
    }
    // An id the menu does not have is refused.
    QVERIFY(!host.click(100000));
}

void TestStatusNotifier::startAndStopRetitleTheEntryOnly()
{
    QVERIFY(m_indicator.start());
    // Five stored minutes make the start/stop entry clickable.
    Launch launch({{"running_minutes", 5}});
    const MenuHost host = launch.host();
    SignalLog updates, layouts;
    QVERIFY(listen(host, launch.service(), updates, layouts));
    const int startStop = host.find({"Start Restolo"});
    QVERIFY(startStop > 0);

    // Reads the first argument of the newest ItemsPropertiesUpdated, the list of updated items. It
    // is called only after a QTRY has seen at least one message.
    const auto lastUpdate = [&updates] {
        return qdbus_cast<DBusMenuItemList>(updates.messages.constLast().arguments().at(0));
    };
    QVERIFY(host.click(startStop));
    // Starting must send exactly one property update, and it names only the start/stop entry with
    // only its new label.
    QTRY_COMPARE(updates.messages.size(), 1);
    QCOMPARE(launch.app->QuorlinTimer->Mode(), 2);
    QCOMPARE(lastUpdate().size(), 1);
    QCOMPARE(lastUpdate().first().id, startStop);
    QCOMPARE(lastUpdate().first().properties, (QVariantMap{{"label", "Stop Restolo"}}));

    QVERIFY(host.click(startStop));
    QTRY_COMPARE(updates.messages.size(), 2);
    QCOMPARE(launch.app->QuorlinTimer->Mode(), 0);
    QCOMPARE(lastUpdate().first().properties, (QVariantMap{{"label", "Start Restolo"}}));
    // The bus layout agrees with the last update, so a panel reading it afresh sees the same
    // label.
    QCOMPARE(host.layout().children.at(1).label(), QStringLiteral("Start Restolo"));
    // After 300 ms of quiet, the two updates are still the only ones, and no LayoutUpdated was
    // ever sent, so a retitle never makes the panel re-read the menu.
    QTest::qWait(300);
    QCOMPARE(updates.messages.size(), 2);
    QCOMPARE(layouts.messages.size(), 0);
}

// Adding, retitling and removing a template: the panel hears of the template submenu alone (its layout
// by the id of "Start Template", changed entries by their own ids), every other entry keeps its id, and
// reading that submenu gives just its entries.
void TestStatusNotifier::templateChangesTellThePanelOnlyWhatChanged()
{
    QVERIFY(m_indicator.start());
    Launch launch;
    const MenuHost host = launch.host();
    SignalLog updates, layouts;
    QVERIFY(listen(host, launch.service(), updates, layouts));
    const int parent = host.find({"Start Template"});
    const int quit = host.find({"Quit ZOKA Restolo"});
    const int preset = host.find({"Start Preset", "Sleep Mode", "in 10 min."});
    QVERIFY(parent > 0 && quit > 0 && preset > 0);
    // Calls GetLayout(parent, depth 1, ["label"]) asynchronously and keeps the event loop turning
    // for up to 6 s, since the menu answering it lives in this same process. A timeout or a reply
    // without two arguments yields an empty DBusMenuLayoutItem, which the checks then reject.
    const auto submenu = [&] {
        QDBusMessage call = QDBusMessage::createMethodCall(launch.service(), QStringLiteral("/MenuBar"),
                                                           QStringLiteral("com.canonical.dbusmenu"),
                                                           QStringLiteral("GetLayout"));
        call << parent << 1 << QStringList{QStringLiteral("label")};
        const QDBusPendingCall pending = host.connection().asyncCall(call, 5000);
        if (!QTest::qWaitFor([&pending] { return pending.isFinished(); }, 6000))
            return DBusMenuLayoutItem();
        const QDBusMessage reply = pending.reply();
        return reply.arguments().size() == 2 ? qdbus_cast<DBusMenuLayoutItem>(reply.arguments().at(1))
                                             : DBusMenuLayoutItem();
    };
    // The parent id of every LayoutUpdated received, in order.
    const auto layoutParents = [&layouts] {
        QList<int> parents;
        for (const QDBusMessage& message : std::as_const(layouts.messages))
            parents.append(message.arguments().value(1).toInt());
        return parents;
    };
    // The ids in the newest ItemsPropertiesUpdated only, not in earlier ones.
    const auto updatedIds = [&updates] {
        QList<int> ids;
        for (const DBusMenuItem& item : qdbus_cast<DBusMenuItemList>(updates.messages.constLast().arguments().at(0)))
            ids.append(item.id);
        return ids;
    };

    // Adding the first template re-lays out only the template parent and updates only that
    // parent's own properties. The new entry carries the title "ZOKA Restolo".
    Templates::addTemplate();
    QTRY_COMPARE(layoutParents(), QList<int>{parent});
    QTRY_COMPARE(updates.messages.size(), 1);
    QCOMPARE(updatedIds(), QList<int>{parent});
    DBusMenuLayoutItem shown = submenu();
    QCOMPARE(shown.id, parent);
    QCOMPARE(shown.children.size(), 1);
    QCOMPARE(shown.children.first().properties.value("label").toString(), QStringLiteral("ZOKA Restolo"));
    // The new entry's id is kept to show that the retitle below updates that id and no other.
    const int added = shown.children.first().id;

    // The title is changed in the database behind the menu's back. UpdateUserTemplateEntry for the
    // first template key must then send one update for that entry alone, with no new layout.
    QVERIFY(launch.app->TemplateDB->execute(QStringLiteral("UPDATE quorlin_templates SET titel = 'Nap'")));
    launch.app->UpdateUserTemplateEntry(Templates::templateItems.firstKey());
    QTRY_COMPARE(updates.messages.size(), 2);
    QCOMPARE(updatedIds(), QList<int>{added});
    QCOMPARE(layouts.messages.size(), 1);

    // Removing the template re-lays out the same parent again and updates the parent. Quit and the
    // preset entry keep the ids found before any change.
    Templates::getAllTemplates();
    Templates::removeItem(0);
    QTRY_COMPARE(layoutParents(), (QList<int>{parent, parent}));
    QTRY_COMPARE(updates.messages.size(), 3);
    QCOMPARE(updatedIds(), QList<int>{parent});
    QVERIFY(submenu().children.isEmpty());
    QCOMPARE(host.find({"Quit ZOKA Restolo"}), quit);
    QCOMPARE(host.find({"Start Preset", "Sleep Mode", "in 10 min."}), preset);
}

void TestStatusNotifier::theOpenMenuShowsTheAlternateImage()
{
    QVERIFY(m_indicator.start());
    Launch launch;
    const MenuHost host = launch.host();
    // Yields the bytes of the first (1x) pixmap, or an empty array when the item sends none.
    const auto pixels = [&host] {
        const SniIconPixmapList icon = qdbus_cast<SniIconPixmapList>(host.itemProperty("IconPixmap"));
        return icon.isEmpty() ? QByteArray() : icon.first().bytes;
    };
    const QByteArray normal = pixels();
    QVERIFY(!normal.isEmpty());
    QCOMPARE(host.itemProperty("IconName").toString(), QStringLiteral("zoka-restolo"));
    // Id 0 is the menu root. An "opened" event on it switches the item to the highlighted image,
    // and "closed" switches it back.
    QVERIFY(host.event(0, "opened"));
    QTRY_VERIFY(pixels() != normal);
    // The highlighted pixmap differs from the normal one but has the same size, so only the pixels
    // change.
    QCOMPARE(pixels().size(), normal.size());
    // Panels that draw by name see the highlighted icon too, and find its file.
    QCOMPARE(host.itemProperty("IconName").toString(), QStringLiteral("zoka-restolo-highlighted"));
    // The indicator learns of the new icon name asynchronously, hence the QTRY, and the named file
    // must exist on its theme path.
    QTRY_COMPARE(m_indicator.applications().value(0).icon, QStringLiteral("zoka-restolo-highlighted"));
    QVERIFY(IndicatorService::iconFileExists(m_indicator.applications().constFirst()));
    QVERIFY(host.event(0, "closed"));
    QTRY_COMPARE(pixels(), normal);
    QCOMPARE(host.itemProperty("IconName").toString(), QStringLiteral("zoka-restolo"));
}

void TestStatusNotifier::theLabelFollowsTheCountdown()
{
    QVERIFY(m_indicator.start());
    // Three seconds of a log-out countdown; its end reaches for logind on the test's own system bus.
    Launch launch({{"running_seconds", 3}, {"type", 3}});
    QTRY_VERIFY(isListed(m_indicator, launch.service()));
    const MenuHost host = launch.host();
    // Only what this countdown sends counts.
    QTest::qWait(200);
    // Clearing after a 200 ms settle means the log holds only the changes this countdown causes.
    m_indicator.clearLabelChanges();
    SignalLog tips;
    // Tool tips are announced by the item at /StatusNotifierItem, not by the menu object.
    QVERIFY(host.connection().connect(launch.service(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "NewToolTip",
                                      &tips, SLOT(take(QDBusMessage))));
    QVERIFY(host.click(host.find({"Start Restolo"})));
    // One label a second, the widest text of its shape as the guide; the end clears it.
    QTRY_COMPARE_WITH_TIMEOUT(m_indicator.labelChanges().size(), 3, 6000);
    // Each change is a (label, guide) pair. The guide keeps the label's shape with every digit
    // turned into 8, so " 00:02" is guided by " 88:88". The countdown sends 00:02, then 00:01,
    // then a cleared pair at its end.
    QCOMPARE(m_indicator.labelChanges(), (QList<QStringList>{{" 00:02", " 88:88"}, {" 00:01", " 88:88"}, {"", ""}}));
    // The tool tip is announced with every change, for hosts that show it instead of a label.
    QTRY_COMPARE(tips.messages.size(), 3);
    // When the countdown ends, the timer is back in mode 0 and the indicator shows no label.
    QCOMPARE(launch.app->QuorlinTimer->Mode(), 0);
    QCOMPARE(m_indicator.applications().constFirst().label, QString());
    // At rest nothing more is sent.
    QTest::qWait(2500);
    QCOMPARE(m_indicator.labelChanges().size(), 3);

    // The tool tip carries the title too.
    launch.app->statusItem->setTitle(QStringLiteral(" 100:00:00"));
    const SniToolTip tip = qdbus_cast<SniToolTip>(host.itemProperty("ToolTip"));
    QCOMPARE(tip.title, QStringLiteral(" 100:00:00"));
    QCOMPARE(host.itemProperty("XAyatanaLabelGuide").toString(), QStringLiteral(" 888:88:88"));
    QTRY_COMPARE(m_indicator.applications().constFirst().label, QStringLiteral(" 100:00:00"));
    launch.app->statusItem->setTitle(QString());
    QCOMPARE(qdbus_cast<SniToolTip>(host.itemProperty("ToolTip")).title, QString());
}

void TestStatusNotifier::aWatcherThatComesLaterOrReturnsTakesTheItem()
{
    // No indicator is started here, so no watcher exists when the App launches.
    Launch launch;
    // No panel of any kind: the timer window keeps the program in reach.
    QCOMPARE(launch.app->statusItem->place(), StatusItem::Place::None);
    QVERIFY(launch.app->items.isEmpty());
    QVERIFY(QuorlinWindow::existing() && QuorlinWindow::existing()->isVisible());

    // The program tries again at most 1.5 s after the watcher took its name.
    QVERIFY(m_indicator.start());
    // Both waits use the 1.5 s bound passed through withRoom. The menu refills to 57 entries and
    // the item is listed once the watcher appears.
    QTRY_COMPARE_WITH_TIMEOUT(launch.app->items.size(), 57, withRoom(1500));
    QTRY_VERIFY_WITH_TIMEOUT(isListed(m_indicator, launch.service()), withRoom(1500));
    QCOMPARE(launch.app->statusItem->place(), StatusItem::Place::Panel);

    // The panel restarts: its new watcher gets the item again.
    m_indicator.stop();
    QTRY_COMPARE(launch.app->statusItem->place(), StatusItem::Place::None);
    QVERIFY(m_indicator.start());
    QTRY_VERIFY_WITH_TIMEOUT(isListed(m_indicator, launch.service()), withRoom(1500));
    QCOMPARE(launch.app->statusItem->place(), StatusItem::Place::Panel);
    QCOMPARE(MenuHost::flatten(launch.host().layout()).size(), 57);
}

void TestStatusNotifier::aSecondStartShowsTheRunningWindow()
{
    Launch launch;
    // This process takes the single-instance lock and listens as the running copy, so the child
    // process below finds the lock taken and knocks instead of running.
    SingleInstance instance;
    QVERIFY(instance.acquire());
    RunningCopy door;
    QVERIFY(door.listen());
    connect(&door, &RunningCopy::showWindowRequested, launch.app, &App::showMainWindow);
    // The existing main window is closed and its deferred deletion flushed, so only the knock can
    // make a window appear again.
    if (QuorlinWindow* window = QuorlinWindow::existing())
        window->Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!QuorlinWindow::existing());

    QTemporaryDir other;
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The second copy gets its own config and data folders, and after it exits they must still be
    // empty, so a handed-over start writes no files of its own.
    env.insert("XDG_CONFIG_HOME", other.path() + "/config");
    env.insert("XDG_DATA_HOME", other.path() + "/data");
    second.setProcessEnvironment(env);
    second.start(QCoreApplication::applicationDirPath() + "/zoka-restolo", {});
    QVERIFY(second.waitForStarted(5000));
    // The second copy must leave by itself, normally and with code 0, once it has handed over.
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 10000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(QuorlinWindow::existing() && QuorlinWindow::existing()->isVisible());
    QVERIFY(QuorlinWindow::existing()->userOpen);
    QCOMPARE(QDir(other.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestStatusNotifier::aSecondStartWaitsForTheRunningCopy_data()
{
    // A row with -1 never calls listen on the door at all.
    QTest::addColumn<int>("doorOpensAfterMs");  // -1: the copy holding the lock never answers
    QTest::addColumn<int>("exitCode");
    QTest::newRow("a copy still starting") << 3000 << 0;
    QTest::newRow("a copy that never answers") << -1 << 1;
}

// A start that finds the lock taken never runs beside the copy that holds it: it waits for that copy to
// come up and hands over, or says that it does not answer.
void TestStatusNotifier::aSecondStartWaitsForTheRunningCopy()
{
    QFETCH(int, doorOpensAfterMs);
    QFETCH(int, exitCode);
    TestFolders folders;
    SingleInstance instance;
    QVERIFY(instance.acquire());
    RunningCopy door;
    int knocks = 0;
    connect(&door, &RunningCopy::showWindowRequested, this, [&knocks] { ++knocks; });
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(env);
    second.start(QCoreApplication::applicationDirPath() + "/zoka-restolo", {});
    QVERIFY(second.waitForStarted(5000));
    // The second copy must still be running when the door opens after the delay, so it is waiting
    // for the copy that holds the lock rather than giving up or starting.
    if (doorOpensAfterMs >= 0) {
        QTest::qWait(doorOpensAfterMs);
        QCOMPARE(second.state(), QProcess::Running);
        QVERIFY(door.listen());
    }
    // The bound is the copy's own hand-over wait plus 10 s. A copy that never gets an answer exits
    // with 1.
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, RunningCopy::kHandOverWait + 10000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), exitCode);
    // Exactly one knock reaches the door when the hand-over succeeds, and none when the copy gives
    // up.
    QCOMPARE(knocks, exitCode == 0 ? 1 : 0);
    if (exitCode != 0) {
        QVERIFY(QString::fromLocal8Bit(second.readAllStandardError())
                    .contains("another copy is running (it holds " + instance.lockPath() + ") but does not answer"));
        // It never took the running copy's place.
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(RunningCopy::kService));
    }
}

RESTOLO_TEST_MAIN_WITH_PRIVATE_BUSES(TestStatusNotifier)

#include "tst_statusnotifier.moc"

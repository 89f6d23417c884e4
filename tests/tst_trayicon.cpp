// The status item in a real tray: trayer on the X server of RESTOLO_TEST_DISPLAY.
#include "app/App.h"
#include "app/ZOKANSMenuItem.h"
#include "core/ZOKARestoloClass.h"
#include "mainwindow/QuorlinWindow.h"
#include "platform/StatusItem.h"
#include "platform/StatusNotifierItem.h"
#include "support/DbusMock.h"
#include "support/IndicatorService.h"
#include "support/TestFolders.h"
#include "support/X11TestMain.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QtTest>
#include <xcb/xcb.h>
#include <cstdlib>

namespace {

// The panel: a tray that embeds the icons of the programs.
class Tray {
public:
    // Starts trayer docked at the top right of the screen. The start is asynchronous, so callers
    // must check started() before relying on a tray.
    Tray()
    {
        m_process.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"),
                                                   QStringLiteral("--align"), QStringLiteral("right")});
    }
    // Asks trayer to quit, kills it if it has not ended within three seconds, then waits again.
    // This way the process has gone before the next case's init() checks that no tray remains.
    ~Tray()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    // Waits up to five seconds and returns false if trayer could not be launched, for example when
    // it is not installed.
    bool started() { return m_process.waitForStarted(5000); }

private:
    QProcess m_process;
};

// True when the tray icon's window has been taken into the tray (its parent is no longer the root).
bool iconIsInTray()
{
    // Asks the X server for the parent of each visible QSystemTrayIconSys window. Once embedded,
    // that parent is a tray window instead of the root. It returns false when no such window
    // exists or none is embedded.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->inherits("QSystemTrayIconSys") || !widget->isVisible())
            continue;
        xcb_connection_t* c = x11->connection();
        auto* reply = xcb_query_tree_reply(c, xcb_query_tree(c, xcb_window_t(widget->winId())), nullptr);
        // A null reply means the query failed, for instance because the window has already gone,
        // so that widget is passed over.
        if (!reply)
            continue;
        const bool embedded = reply->parent != reply->root;
        // xcb replies are allocated with malloc and are released with free, not delete.
        std::free(reply);
        if (embedded)
            return true;
    }
    return false;
}

// Launches the application object as the program does.
class Launch {
public:
    // Writes the mainWindow preference file before the App is created, so it is in place for
    // Event_Open and Event_NewDocument, which run in that order.
    explicit Launch(const TestFolders& folders, bool mainWindow = false)
    {
        writeTextFile(folders.preferencesFile(), QJsonDocument(QJsonObject{{"mainWindow", mainWindow}}).toJson());
        app = new class App;
        setCurrentApp(app);
        app->Event_Open();
        app->Event_NewDocument();
    }
    // Closes any open window before deleting the App. It then flushes objects queued with
    // deleteLater, so none carry over into the next case.
    ~Launch()
    {
        if (QuorlinWindow* window = QuorlinWindow::existing())
            window->Close();
        delete app;
        setCurrentApp(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Owned by this Launch and deleted in its destructor.
    class App* app;
};

} // namespace

class TestTrayIcon : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void launchPutsTheItemIntoTheTray_data();
    void launchPutsTheItemIntoTheTray();
    void trayAppearingLaterTakesTheItem();
    void titleIsTheToolTip();
    void openMenuShowsTheAlternateImage();
    void aPanelAndTheTrayTakeTurns();

private:
    std::unique_ptr<TestFolders> m_folders;
};

void TestTrayIcon::initTestCase()
{
    // The X11 native interface, xcb calls and trayer all need the xcb platform, so other platforms
    // skip every case.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs the X server of RESTOLO_TEST_DISPLAY");
}

void TestTrayIcon::init()
{
    m_folders = std::make_unique<TestFolders>();
    // Retries until the trayer from the previous case has released the tray, so each case begins
    // without one.
    QTRY_VERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
}

void TestTrayIcon::launchPutsTheItemIntoTheTray_data()
{
    QTest::addColumn<bool>("mainWindow");
    QTest::newRow("window setting off") << false;
    QTest::newRow("window setting on") << true;
}

void TestTrayIcon::launchPutsTheItemIntoTheTray()
{
    QFETCH(bool, mainWindow);
    Tray tray;
    // The tray must be available before Launch so that the item goes straight into it at launch.
    QVERIFY(tray.started());
    QTRY_VERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    Launch launch(*m_folders, mainWindow);
    QVERIFY(launch.app->statusItem->isInTray());
    QCOMPARE(launch.app->items.size(), 57);
    QCOMPARE(launch.app->statusItem->Menu(), launch.app->statusMenu);
    // Embedding happens through X events after launch, so this is polled.
    QTRY_VERIFY(iconIsInTray());
    // With the item in the tray, the window opens only by the setting.
    QCOMPARE(QuorlinWindow::existing() != nullptr, mainWindow);
}

void TestTrayIcon::trayAppearingLaterTakesTheItem()
{
    Launch launch(*m_folders);
    // Without a tray the item stays out of it and no menu items or start/stop item are built.
    QVERIFY(!launch.app->statusItem->isInTray());
    QVERIFY(launch.app->items.isEmpty());
    QCOMPARE(launch.app->startStopItem(), nullptr);
    // The program stays in reach through its timer window.
    QuorlinWindow* window = QuorlinWindow::existing();
    QVERIFY(window && window->isVisible());
    QVERIFY(window->userOpen);

    Tray tray;
    QVERIFY(tray.started());
    // A tray started after launch must be picked up by the running item, so this allows up to ten
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(launch.app->items.size(), 57, 10000);
    QVERIFY(launch.app->statusItem->isInTray());
    QCOMPARE(qobject_cast<ZOKANSMenuItem*>(launch.app->startStopItem())->tag(), 2);
    QTRY_VERIFY(iconIsInTray());
}

void TestTrayIcon::titleIsTheToolTip()
{
    Tray tray;
    QVERIFY(tray.started());
    QTRY_VERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    Launch launch(*m_folders);
    // The title set on the status item must become the tooltip of its single QSystemTrayIcon
    // child.
    launch.app->statusItem->setTitle(QStringLiteral("12:34"));
    QCOMPARE(launch.app->statusItem->Title(), QStringLiteral("12:34"));
    const auto icons = launch.app->statusItem->findChildren<QSystemTrayIcon*>();
    QCOMPARE(icons.size(), 1);
    QCOMPARE(icons.first()->toolTip(), QStringLiteral("12:34"));
    QVERIFY(icons.first()->isVisible());
}

void TestTrayIcon::openMenuShowsTheAlternateImage()
{
    Tray tray;
    QVERIFY(tray.started());
    QTRY_VERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    Launch launch(*m_folders);
    StatusItem* item = launch.app->statusItem;
    QVERIFY(item->HighlightMode());
    // Images are compared by cacheKey: it must differ while the menu is open and return to the
    // same key once it hides.
    const qint64 normal = item->currentImage().cacheKey();
    launch.app->statusMenu->popup(QPoint(10, 10));
    QTRY_VERIFY(launch.app->statusMenu->isVisible());
    QVERIFY(item->currentImage().cacheKey() != normal);
    launch.app->statusMenu->hide();
    // No retry here: the normal image must be back as soon as hide() returns.
    QCOMPARE(item->currentImage().cacheKey(), normal);
}

void TestTrayIcon::aPanelAndTheTrayTakeTurns()
{
    Tray tray;
    QVERIFY(tray.started());
    QTRY_VERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    Launch launch(*m_folders);
    StatusItem* item = launch.app->statusItem;
    QCOMPARE(item->place(), StatusItem::Place::Tray);
    QTRY_VERIFY(iconIsInTray());

    // A panel with a StatusNotifierWatcher starts: the item moves there and leaves the tray.
    IndicatorService indicator;
    QVERIFY(indicator.start());
    // Registering with the StatusNotifierWatcher goes over D-Bus, so the move to the panel gets
    // five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(item->place(), StatusItem::Place::Panel, 5000);
    QTRY_VERIFY(!indicator.applications().isEmpty());
    QCOMPARE(indicator.applications().constFirst().service, item->notifierItem()->serviceName());
    QTRY_VERIFY(!iconIsInTray());

    // It goes away again: back into the tray, with the same menu.
    indicator.stop();
    // Once the watcher stops, the item must return to the tray and keep its full menu.
    QTRY_COMPARE_WITH_TIMEOUT(item->place(), StatusItem::Place::Tray, 5000);
    QTRY_VERIFY(iconIsInTray());
    QCOMPARE(launch.app->items.size(), 57);
}

// The test's own buses: a panel comes and goes on them.
int main(int argc, char* argv[])
{
    // The buses and the test display are set up before QApplication is constructed, because it
    // connects to the display during construction.
    PrivateBuses buses;
    useTestDisplay();
    QApplication application(argc, argv);
    // Launch closes the window in its destructor. Without this, closing the last window could quit
    // the application between cases.
    QApplication::setQuitOnLastWindowClosed(false);
    TestTrayIcon test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_trayicon.moc"

// The menu bar: its menus and items, the handlers bound to them, and its shortcut in every window.
#include "app/App.h"
#include "app/MenuBar1.h"
#include "controls/MyTextField.h"
#include "mainwindow/QuorlinWindow.h"
#include "preferences/PrefWindow.h"
#include "service/ServiceWindow.h"
#include "service/ZOKAAboutBox.h"
#include "support/ScopedEnv.h"
#include "support/StderrCapture.h"
#include "support/TestApp.h"
#include "support/UrlCatcher.h"
#include "core/UpdaterEngine.h"

#include <QAccessible>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>

namespace {
// Maps a short name to the window of that kind that is open now; the tests rely on it giving null
// when none is open (see the check before an item is triggered). Any name other than the three
// listed, such as "main" or "field", falls through to the main window.
QWidget* windowNamed(const QString& name)
{
    if (name == "about")
        return ZOKAAboutBox::existing();
    if (name == "service")
        return ServiceWindow::existing();
    if (name == "preferences")
        return PrefWindow::existing();
    return QuorlinWindow::existing();
}
} // namespace

class TestMenuBar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void items_data();
    void items();
    void handlersOpenTheirWindows_data();
    void handlersOpenTheirWindows();
    void showRestoloIsModal();
    void addressesOpenInTheBrowser_data();
    void addressesOpenInTheBrowser();
    void anAddressThatCannotOpenSaysWhy_data();
    void anAddressThatCannotOpenSaysWhy();
    void checkForUpdatesAsksTheEngine();
    void framedWindowsShowTheMenuBar_data();
    void framedWindowsShowTheMenuBar();
    void copiesFollowTheirItem();
    void shortcutWorksInEveryWindow_data();
    void shortcutWorksInEveryWindow();

private:
    std::unique_ptr<TestApp> m_app;
};

// Each test function gets a fresh TestApp, and the handlers are bound to its app so that
// triggering a menu item reaches that app's actions; the binding needs m_app to exist first.
void TestMenuBar::init()
{
    m_app = std::make_unique<TestApp>();
    bindMenuHandlers(m_app->app);
}

// Closes any about, service or preferences window left open before the app goes, so the next test
// starts with those windows absent. The main window is not in this list; the shortcut test closes
// it itself.
void TestMenuBar::cleanup()
{
    for (const char* name : {"about", "service", "preferences"})
        if (QWidget* window = windowNamed(QLatin1String(name)))
            window->close();
    m_app.reset();
}

// One row per item: the menu's object name, the item's index among that menu's actions, the item's
// object name, its text and its shortcut. An empty text marks a separator.
void TestMenuBar::items_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QKeySequence>("shortcut");

    // A default-constructed sequence is empty, meaning the item has no shortcut.
    const QKeySequence none;
    QTest::newRow("show") << "WindowMenu" << 0 << "WindowShowRestolo" << "Show Restolo" << none;
    QTest::newRow("helpdesk") << "HelpMenu" << 0 << "HelpVisitHelpdesk" << "Visit Helpdesk" << none;
    QTest::newRow("separator") << "HelpMenu" << 1 << "UntitledSeparator" << "" << none;
    QTest::newRow("service center") << "HelpMenu" << 2 << "HelpZOKAServiceCenter" << "ZOKA Service Center" << none;
    QTest::newRow("website") << "HelpMenu" << 3 << "HelpVisitourWebsite" << "ZOKA Software Website" << none;
    // Preferences is the only item with a shortcut, Ctrl+Comma; shortcutWorksInEveryWindow presses
    // this key.
    QTest::newRow("preferences") << "HelpMenu" << 4 << "BearbeitenSettings" << "Preferences"
                                 << QKeySequence(Qt::CTRL | Qt::Key_Comma);
    QTest::newRow("about") << "HelpMenu" << 5 << "BearbeitenAboutZOKARestolo" << "About ZOKA Restolo" << none;
    QTest::newRow("updates") << "HelpMenu" << 6 << "HelpCheckforUpdate" << "Check for Updates" << none;
    QTest::newRow("separator 0") << "HelpMenu" << 7 << "UntitledSeparator0" << "" << none;
    QTest::newRow("separator 1") << "HelpMenu" << 8 << "UntitledSeparator1" << "" << none;
}

void TestMenuBar::items()
{
    QFETCH(QString, menu);
    QFETCH(int, position);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QKeySequence, shortcut);

    // The bar's shape is checked on every row: the Window menu holds 1 item and the Help menu 9,
    // matching the positions 0 to 8 used above.
    const QList<QMenu*> menus = MenuBar1()->menus();
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus[0]->title(), QStringLiteral("Window"));
    QCOMPARE(menus[1]->title(), QStringLiteral("Help"));
    QCOMPARE(menus[0]->actions().size(), 1);
    QCOMPARE(menus[1]->actions().size(), 9);

    QAction* item = MenuBar1()->Child(name);
    QVERIFY(item);
    // Child(menu) is the action that opens the menu, and menu<QMenu*>() gives the menu itself.
    // value(position) yields null past the end, so a wrong position fails the comparison instead
    // of crashing.
    QCOMPARE(MenuBar1()->Child(menu)->menu<QMenu*>()->actions().value(position), item);
    QCOMPARE(item->isSeparator(), text.isEmpty());
    QCOMPARE(item->text(), text);
    QCOMPARE(item->shortcut(), shortcut);
    // Every call returns the same bar object.
    QCOMPARE(MenuBar1(), MenuBar1());
}

void TestMenuBar::handlersOpenTheirWindows_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");
    QTest::newRow("about") << "BearbeitenAboutZOKARestolo" << "about";
    QTest::newRow("preferences") << "BearbeitenSettings" << "preferences";
    QTest::newRow("service center") << "HelpZOKAServiceCenter" << "service";
}

// The window must be absent at the start, so triggering the item is what opens it.
void TestMenuBar::handlersOpenTheirWindows()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    QCOMPARE(windowNamed(window), nullptr);
    MenuBar1()->Child(item)->trigger();
    QWidget* opened = windowNamed(window);
    QVERIFY(opened && opened->isVisible());
    // Each handler answers True, also when its window is open already.
    QVERIFY(m_app->app->_BearbeitenAboutZOKARestolo_Action());
    QVERIFY(m_app->app->_BearbeitenSettings_Action());
    QVERIFY(m_app->app->_HelpZOKAServiceCenter_Action());
    QCOMPARE(windowNamed(window), opened);
}

void TestMenuBar::showRestoloIsModal()
{
    MenuBar1()->Child(QStringLiteral("WindowShowRestolo"))->trigger();
    QuorlinWindow* window = QuorlinWindow::existing();
    QVERIFY(window && window->isVisible());
    // userOpen is set when the window is opened through this item.
    QVERIFY(window->userOpen);
    QVERIFY(window->isModal());
    // Again while it is open: the same window.
    QVERIFY(m_app->app->_WindowShowRestolo_Action());
    QCOMPARE(QuorlinWindow::existing(), window);
}

void TestMenuBar::addressesOpenInTheBrowser_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QByteArray>("variable");
    QTest::newRow("website") << "HelpVisitourWebsite" << QByteArray("RESTOLO_WEBSITE_HOST");
    QTest::newRow("help desk") << "HelpVisitHelpdesk" << QByteArray("RESTOLO_HELPDESK_HOST");
}

// The first trigger runs with the variable unset and opens the built-in address over http. The
// variable is then set, so the second trigger opens exactly the override. Unsetting it afterwards
// keeps the next row and later tests on the built-in address.
void TestMenuBar::addressesOpenInTheBrowser()
{
    QFETCH(QString, item);
    QFETCH(QByteArray, variable);
    UrlCatcher catcher;
    MenuBar1()->Child(item)->trigger();
    qputenv(variable.constData(), "http://127.0.0.1:8123");
    MenuBar1()->Child(item)->trigger();
    qunsetenv(variable.constData());
    QCOMPARE(catcher.opened.size(), 2);
    QCOMPARE(catcher.opened[0].scheme(), QStringLiteral("http"));
    QVERIFY(catcher.opened[0].host().endsWith(QStringLiteral("zoka-software.com")));
    QCOMPARE(catcher.opened[1], QUrl(QStringLiteral("http://127.0.0.1:8123")));
}

// Without a desktop opener the item cannot open its address: standard error says which address and why.
void TestMenuBar::anAddressThatCannotOpenSaysWhy_data()
{
    // Uses the same two rows, each an item and its address variable.
    addressesOpenInTheBrowser_data();
}

void TestMenuBar::anAddressThatCannotOpenSaysWhy()
{
    QFETCH(QString, item);
    QFETCH(QByteArray, variable);
    QTemporaryDir empty;
    // PATH points at an empty directory, so xdg-open cannot be found and starting it fails with
    // ENOENT. ScopedEnv restores both variables when the test returns.
    ScopedEnv path("PATH", empty.path());
    ScopedEnv address(variable.constData(), QStringLiteral("http://127.0.0.1:8123"));
    StderrCapture said;
    MenuBar1()->Child(item)->trigger();
    const QString line = QString::fromLocal8Bit(said.text());
    // The captured standard error must name the address, the opener and the system's text for
    // ENOENT, decoded in the local encoding as strerror gives it.
    QVERIFY2(line.contains(QLatin1String("http://127.0.0.1:8123")) && line.contains(QLatin1String("xdg-open"))
                 && line.contains(QString::fromLocal8Bit(std::strerror(ENOENT))),
             qPrintable(line));
}

void TestMenuBar::checkForUpdatesAsksTheEngine()
{
    // The URL is cleared first, so the comparison proves that this trigger set it.
    UpdaterEngine::URL.clear();
    MenuBar1()->Child(QStringLiteral("HelpCheckforUpdate"))->trigger();
    QCOMPARE(UpdaterEngine::URL, App::updateFeedAddress());
    QVERIFY(UpdaterEngine::URL.endsWith(QStringLiteral("/ZOKARestoloUpdates.xml")));
    QCOMPARE(UpdaterEngine::appname, QStringLiteral("ZOKA Restolo"));
}

void TestMenuBar::framedWindowsShowTheMenuBar_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("about") << "about";
    QTest::newRow("service center") << "service";
    QTest::newRow("preferences") << "preferences";
}

void TestMenuBar::framedWindowsShowTheMenuBar()
{
    QFETCH(QString, window);
    // instance() creates and shows the window, and windowNamed then finds it.
    if (window == "about")
        ZOKAAboutBox::instance();
    else if (window == "service")
        ServiceWindow::instance();
    else
        PrefWindow::instance();
    auto* bar = windowNamed(window)->findChild<QMenuBar*>();
    QVERIFY(bar);
    // The window's own copies of the menus and items, the same ones in the same order; each title
    // carries its mnemonic (Alt+W, Alt+H) and is named without it.
    const QList<QMenu*> described = MenuBar1()->menus();
    QCOMPARE(bar->actions().size(), described.size());
    // Indexed by menu position: Window gives Alt+W and Help gives Alt+H. For example "&Help" has
    // mnemonic Alt+H and becomes "Help" once the ampersand is removed.
    const QList<QKeySequence> mnemonics{QKeySequence(Qt::ALT | Qt::Key_W), QKeySequence(Qt::ALT | Qt::Key_H)};
    for (int m = 0; m < described.size(); ++m) {
        QMenu* shown = bar->actions()[m]->menu();
        QVERIFY(shown && shown != described[m]);
        QCOMPARE(shown->objectName(), described[m]->objectName());
        QCOMPARE(QKeySequence::mnemonic(shown->title()), mnemonics.value(m));
        QCOMPARE(QString(shown->title()).remove(QLatin1Char('&')), described[m]->title());
        QAccessibleInterface* title = QAccessible::queryAccessibleInterface(bar)->child(m);
        QVERIFY(title);
        QCOMPARE(title->text(QAccessible::Name), described[m]->title());
        // The items without the separators that would stand at an end of the menu or beside another.
        QList<QAction*> items;
        // The original items without separators, in order. A copy at index i is matched to
        // items[n], where n is the number of non-separator copies seen so far.
        for (QAction* item : described[m]->actions())
            if (!item->isSeparator())
                items << item;
        QStringList shownItems;
        for (int i = 0; i < shown->actions().size(); ++i) {
            QAction* copy = shown->actions()[i];
            if (copy->isSeparator()) {
                // A kept separator is neither first nor last and is not followed by another
                // separator. In Help the originals sit at 1, 7 and 8; 7 and 8 end the menu, so
                // only the one at 1 remains, and the copy has 7 entries.
                QVERIFY2(i > 0 && i + 1 < shown->actions().size() && !shown->actions()[i + 1]->isSeparator(),
                         qPrintable(QStringLiteral("separator at %1").arg(i)));
                continue;
            }
            QAction* item = items.value(int(shownItems.size()));
            QVERIFY(item && copy != item);
            QCOMPARE(copy->objectName(), item->objectName());
            QCOMPARE(copy->text(), item->text());
            QCOMPARE(copy->shortcut(), item->shortcut());
            shownItems << copy->objectName();
        }
        // Every non-separator item must have a copy.
        QCOMPARE(shownItems.size(), items.size());
    }
    // The Help menu's one separator between the helpdesk and the rest stays.
    QMenu* help = bar->actions()[1]->menu();
    QVERIFY(help->actions().size() > 1 && help->actions()[1]->isSeparator());
}

// An item's state reaches every window's copy; choosing a copy runs the item's handler; closing a
// window takes its own copies only.
void TestMenuBar::copiesFollowTheirItem()
{
    ServiceWindow::instance();
    ZOKAAboutBox::instance();
    // QPointer becomes null when the bar is deleted, which lets the test see below that closing
    // the about box removed its bar.
    QPointer<QMenuBar> serviceBar = ServiceWindow::existing()->findChild<QMenuBar*>();
    QPointer<QMenuBar> aboutBar = ZOKAAboutBox::existing()->findChild<QMenuBar*>();
    QVERIFY(serviceBar && aboutBar && serviceBar != aboutBar);
    // Searches the whole bar by object name. Actions that carry a menu are the bar's title entries
    // and are skipped, so only item copies are counted.
    const auto copies = [](QMenuBar* bar, const QString& name) {
        QList<QAction*> found;
        for (QAction* copy : bar->findChildren<QAction*>(name))
            if (!copy->menu())
                found << copy;
        return found;
    };
    QAction* item = MenuBar1()->Child(QStringLiteral("HelpCheckforUpdate"));
    const QString text = item->text();
    // Enabled state, text, checkability, checked state and the Help title are changed on the
    // originals only; each window's copy must show all of them.
    item->setEnabled(false);
    item->setText(QStringLiteral("Look for Updates"));
    item->setCheckable(true);
    item->setChecked(true);
    MenuBar1()->Child(QStringLiteral("HelpMenu"))->setText(QStringLiteral("Assistance"));
    for (QMenuBar* bar : {serviceBar.data(), aboutBar.data()}) {
        QCOMPARE(copies(bar, item->objectName()).size(), 1);
        QAction* copy = copies(bar, item->objectName()).constFirst();
        QVERIFY(!copy->isEnabled());
        QCOMPARE(copy->text(), QStringLiteral("Look for Updates"));
        QVERIFY(copy->isChecked());
        // The second entry of the bar is the Help menu's title.
        QCOMPARE(bar->actions()[1]->text(), QStringLiteral("Assistance"));
    }
    // Restores the originals in reverse order, clearing checked before checkable, so the shared
    // bar is back to its starting state for the checks below.
    item->setChecked(false);
    item->setCheckable(false);
    item->setText(text);
    item->setEnabled(true);
    MenuBar1()->Child(QStringLiteral("HelpMenu"))->setText(QStringLiteral("Help"));
    QVERIFY(copies(aboutBar, item->objectName()).constFirst()->isEnabled());

    UpdaterEngine::URL.clear();
    // Triggering the about box's copy must run the same handler as the original, which sets the
    // update URL again.
    copies(aboutBar, item->objectName()).constFirst()->trigger();
    QCOMPARE(UpdaterEngine::URL, App::updateFeedAddress());

    ZOKAAboutBox::existing()->close();
    // Closing only schedules deletion; flushing it now makes the about bar's deletion happen
    // before the QPointer checks.
    flushDeferredDeletes();
    QVERIFY(!aboutBar);
    QVERIFY(serviceBar);
    QCOMPARE(copies(serviceBar, item->objectName()).size(), 1);
    QCOMPARE(MenuBar1()->Child(item->objectName()), item);
    QCOMPARE(MenuBar1()->menus()[1]->actions().size(), 9);
}

void TestMenuBar::shortcutWorksInEveryWindow_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("main timer window (no menu bar)") << "main";
    QTest::newRow("about box") << "about";
    QTest::newRow("service center") << "service";
    QTest::newRow("a text field has the focus") << "field";
    // Every open window has its own copy of the shortcut: only the one in front answers.
    QTest::newRow("about box, service center open too") << "about and service";
}

void TestMenuBar::shortcutWorksInEveryWindow()
{
    QFETCH(QString, window);
    QWidget* front = nullptr;
    // For "about and service" the service center opens first, so the about box opened next is the
    // one in front.
    if (window == "about and service")
        ServiceWindow::instance();
    // Matches both "about" and "about and service".
    if (window.startsWith("about"))
        front = ZOKAAboutBox::instance();
    else if (window == "service")
        front = ServiceWindow::instance();
    else
        front = QuorlinWindow::instance();
    front->activateWindow();
    // The key click is meant to reach the front window, so the test waits until that window is
    // active.
    QVERIFY(QTest::qWaitForWindowActive(front));
    QWidget* target = front;
    if (window == "field") {
        target = QuorlinWindow::existing()->hoursField();
        target->setFocus();
    }
    // No preferences window exists beforehand, so its presence afterwards shows that the shortcut
    // fired.
    QCOMPARE(PrefWindow::existing(), nullptr);
    QTest::keyClick(target, Qt::Key_Comma, Qt::ControlModifier);
    QVERIFY(PrefWindow::existing());
    // The main window is not closed by cleanup, so it is closed here.
    if (QuorlinWindow::existing())
        QuorlinWindow::existing()->Close();
}

// Runs every slot in turn with init before it and cleanup after it; each _data function supplies
// the rows for the test of the same name.
QTEST_MAIN(TestMenuBar)
#include "tst_menubar.moc"

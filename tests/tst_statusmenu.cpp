// The status menu as built, and what choosing each of its entries does.
#include "app/App.h"
#include "core/Keys.h"
#include "core/Preferences.h"
#include "app/ZOKANSMenuItem.h"
#include "core/ZOKARestoloClass.h"
#include "core/ZOKATimer.h"
#include "controls/GradiantCanvas.h"
#include "controls/MyTextField.h"
#include "mainwindow/QuorlinWindow.h"
#include "platform/HotKey.h"
#include "platform/SqliteDb.h"
#include "platform/StatusItem.h"
#include "preferences/PrefWindow.h"
#include "service/ServiceWindow.h"
#include "service/ZOKAAboutBox.h"
#include "support/TemplateRows.h"
#include "support/TestApp.h"
#include "support/UrlCatcher.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

// Lets TemplateRow serve as a QTest data column and as a QFETCH variable.
Q_DECLARE_METATYPE(TemplateRow)

namespace {

// Gives nullptr when index is past the end, since QList::value returns a default then, or when the
// entry is not a ZOKANSMenuItem.
ZOKANSMenuItem* entry(class App* app, int index)
{
    return qobject_cast<ZOKANSMenuItem*>(app->items.value(index));
}

// First entry in App.items with this tag, or nullptr. Separators and submenu parents all carry tag
// 0, so only a non-zero tag names a single entry.
ZOKANSMenuItem* entryWithTag(class App* app, qint64 tag)
{
    for (QAction* action : std::as_const(app->items))
        if (auto* item = qobject_cast<ZOKANSMenuItem*>(action); item && item->tag() == tag)
            return item;
    return nullptr;
}

// Every entry of the menu as title, tag, enabled and tool tip, in the order of App.items.
QStringList shownRows(class App* app)
{
    // One string per entry, so a single QCOMPARE of two lists points at the first entry that
    // differs.
    QStringList rows;
    for (QAction* action : std::as_const(app->items)) {
        auto* item = qobject_cast<ZOKANSMenuItem*>(action);
        rows.append(QStringLiteral("%1|%2|%3|%4").arg(item->Title()).arg(item->tag()).arg(item->isEnabled()).arg(item->toolTip()));
    }
    return rows;
}

// Templates 1 to 5 stand; each case changes the table.
void addTemplateChanges()
{
    // id is what the mend is called with: a single template id, or -1 for rebuilding all template
    // entries when more than one row changed.
    QTest::addColumn<QString>("change");
    QTest::addColumn<qint64>("id");
    QTest::newRow("added at the end") << "INSERT INTO quorlin_templates (quorlin_id, titel) VALUES (9, 'Nine')" << qint64(9);
    QTest::newRow("added before the first") << "INSERT INTO quorlin_templates (quorlin_id, titel) VALUES (0, 'Zero')" << qint64(0);
    QTest::newRow("retitled") << "UPDATE quorlin_templates SET titel = 'Three', notes = 'x' WHERE quorlin_id = 3" << qint64(3);
    QTest::newRow("removed first") << "DELETE FROM quorlin_templates WHERE quorlin_id = 1" << qint64(1);
    QTest::newRow("removed last") << "DELETE FROM quorlin_templates WHERE quorlin_id = 5" << qint64(5);
    QTest::newRow("several at once, all mended") << "DELETE FROM quorlin_templates WHERE quorlin_id IN (2, 4)" << qint64(-1);
    QTest::newRow("every row gone, all mended") << "DELETE FROM quorlin_templates" << qint64(-1);
    // -7 is an id that gets no tag, like -900 in templateIdsNoTagCanCarryStartNothing, where such
    // entries carry tag 0 and are disabled.
    QTest::newRow("a row no tag can carry") << "INSERT INTO quorlin_templates (quorlin_id, titel) VALUES (-7, 'Odd')" << qint64(-7);
}

QMenu* menuNamed(class App* app, const QString& name)
{
    // Keys are the names used in the menu and opens columns of buildOrder_data; an unknown name
    // gives nullptr.
    const QHash<QString, QMenu*> menus = {
        {"status", app->statusMenu},       {"templates", app->templateSubMenu}, {"presets", app->submenu},
        {"shutdown", app->subsubMenu1},    {"restart", app->subsubMenu2},       {"sleep", app->subsubMenu3},
        {"logout", app->subsubMenu4},
    };
    return menus.value(name);
}

} // namespace

class TestStatusMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void buildOrder_data();
    void buildOrder();
    void presetFamiliesMatch();
    void templatesJoinTheMenuInIdOrder();
    void templateTextsArePlain();
    void startStopEntryAtBuild_data();
    void startStopEntryAtBuild();
    void rebuildReplacesEverything();
    void templateChangesMendTheMenuInPlace_data();
    void templateChangesMendTheMenuInPlace();
    void rebuildTakesOverTheTemplateEntries_data();
    void rebuildTakesOverTheTemplateEntries();
    void noTrayBuildsNoMenu();
    void hotKeyWithoutX11DoesNothing();

    void windowsOpenFromTheMenu_data();
    void windowsOpenFromTheMenu();
    void showEntryShowsTheTimerWindow();
    void websiteOpensInTheBrowser();
    void quitEndsTheEventLoop();
    void entriesWithoutCommandDoNothing();

    void startStop_data();
    void startStop();
    void startWithoutTimeChangesNothing();
    void stopThenStartResumes();
    void presetsStartTheirCountdown_data();
    void presetsStartTheirCountdown();
    void templatesStartTheirCountdown_data();
    void templatesStartTheirCountdown();
    void templateRowsOutOfRangeStartNothing_data();
    void templateRowsOutOfRangeStartNothing();
    void templateIdsBeyond32BitsStartTheirTemplate_data();
    void templateIdsBeyond32BitsStartTheirTemplate();
    void templateIdsNoTagCanCarryStartNothing();
    void deletedTemplateStartsNothing();

private:
    // Owned here; fresh() replaces it and cleanup() drops it, so each test that calls fresh()
    // works on a new program.
    std::unique_ptr<TestApp> m_app;
    void fresh();
    // A fresh program whose menu was built on templates 1 to 5.
    bool freshWithFiveTemplates();
    // The rows of the menu that a program started on the table as it is now builds first.
    QStringList firstBuildRows();
    class App* app() const { return m_app->app; }
};

void TestStatusMenu::initTestCase()
{
    // Runs once for the whole test run, before any TestApp is made.
    Preferences::init();
}

void TestStatusMenu::fresh()
{
    // The old program is destroyed before the new one is built, so the two never exist at the same
    // time.
    m_app.reset();
    m_app = std::make_unique<TestApp>();
}

bool TestStatusMenu::freshWithFiveTemplates()
{
    fresh();
    // Ids 1 to 5, each with title and notes equal to its number; a failed insert returns false for
    // the caller's QVERIFY before any menu is built.
    for (int i = 1; i <= 5; ++i)
        if (!insertTemplate(*app()->TemplateDB, {.id = i, .notes = QString::number(i), .titel = QString::number(i)}))
            return false;
    app()->CreateMainMenu();
    return true;
}

QStringList TestStatusMenu::firstBuildRows()
{
    // Restarts on the current table, so it must be called after the test has taken what it needs
    // from the program it set up.
    m_app->restart();
    app()->CreateMainMenu();
    return shownRows(app());
}

void TestStatusMenu::cleanup()
{
    // Windows a test opened are closed, so the next test's existing() checks start from none.
    for (QWidget* window : {static_cast<QWidget*>(PrefWindow::existing()), static_cast<QWidget*>(ServiceWindow::existing()),
                            static_cast<QWidget*>(ZOKAAboutBox::existing())})
        if (window)
            window->close();
    // The countdown is stopped before the program is dropped; the m_app check covers tests that
    // never built one.
    if (m_app && app()->QuorlinTimer)
        app()->QuorlinTimer->setMode(0);
    m_app.reset();
}

void TestStatusMenu::buildOrder_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("opens");

    // Empty: the entry opens no submenu.
    const QString none;
    // index is the place in App.items, which lists entries depth first: each family parent is
    // followed by its ten presets, so shutdown's presets fill 6 to 15 and the restart, sleep and
    // log out parents sit at 16, 27 and 38.
    QTest::newRow("show window") << 0 << "status" << "Show Restolo" << 1 << true << none;
    // Disabled at build because the record holds no time left.
    QTest::newRow("start/stop") << 1 << "status" << "Start Restolo" << 2 << false << none;
    QTest::newRow("separator") << 2 << "status" << "" << 0 << true << none;
    // Disabled while the template table is empty.
    QTest::newRow("template parent") << 3 << "status" << "Start Template" << 0 << false << "templates";
    QTest::newRow("preset parent") << 4 << "status" << "Start Preset" << 0 << true << "presets";
    QTest::newRow("shutdown parent") << 5 << "presets" << "Shutdown" << 0 << true << "shutdown";
    QTest::newRow("shutdown in 10") << 6 << "shutdown" << "in 10 min." << 101 << true << none;
    // The tag is 100 per family plus the place: index 13 is shutdown's eighth preset, so 100 + 8 =
    // 108.
    QTest::newRow("shutdown in 120") << 13 << "shutdown" << "in 120 min." << 108 << true << none;
    QTest::newRow("shutdown in 180") << 15 << "shutdown" << "in 180 min." << 110 << true << none;
    QTest::newRow("restart parent") << 16 << "presets" << "Restart" << 0 << true << "restart";
    QTest::newRow("restart in 120") << 24 << "restart" << "in 120 min." << 208 << true << none;
    QTest::newRow("sleep parent") << 27 << "presets" << "Sleep Mode" << 0 << true << "sleep";
    QTest::newRow("sleep in 120") << 35 << "sleep" << "in 120 min." << 308 << true << none;
    QTest::newRow("log out parent") << 38 << "presets" << "Log Out" << 0 << true << "logout";
    QTest::newRow("log out in 120") << 46 << "logout" << "in 120 min." << 408 << true << none;
    QTest::newRow("log out in 180") << 48 << "logout" << "in 180 min." << 410 << true << none;
    QTest::newRow("separator after presets") << 49 << "status" << "" << 0 << true << none;
    QTest::newRow("about") << 50 << "status" << "About ZOKA Restolo" << 96 << true << none;
    QTest::newRow("separator after about") << 51 << "status" << "" << 0 << true << none;
    QTest::newRow("service center") << 52 << "status" << "ZOKA Service Center" << 97 << true << none;
    QTest::newRow("website") << 53 << "status" << "ZOKA Software Website" << 98 << true << none;
    QTest::newRow("separator before preferences") << 54 << "status" << "" << 0 << true << none;
    QTest::newRow("preferences") << 55 << "status" << "Preferences" << 99 << true << none;
    QTest::newRow("quit") << 56 << "status" << "Quit ZOKA Restolo" << 100 << true << none;
}

void TestStatusMenu::buildOrder()
{
    QFETCH(int, index);
    QFETCH(QString, menu);
    QFETCH(QString, title);
    QFETCH(int, tag);
    QFETCH(bool, enabled);
    QFETCH(QString, opens);

    fresh();
    app()->CreateMainMenu();
    // 57 entries with no templates: 13 in the status menu, 4 family parents and their 40 presets.
    QCOMPARE(app()->items.size(), 57);
    ZOKANSMenuItem* item = entry(app(), index);
    QVERIFY(item);
    QCOMPARE(item->Title(), title);
    // Separators are exactly the rows with an empty title.
    QCOMPARE(item->isSeparator(), title.isEmpty());
    QCOMPARE(item->tag(), tag);
    QCOMPARE(item->isEnabled(), enabled);
    QVERIFY(menuNamed(app(), menu)->actions().contains(item));
    QCOMPARE(item->submenu(), opens.isEmpty() ? nullptr : menuNamed(app(), opens));
    // App keeps the start/stop entry, and the quit entry as item.
    QCOMPARE(app()->startStopItem(), entry(app(), 1));
    QCOMPARE(app()->item, entry(app(), 56));
    QCOMPARE(app()->statusItem->Menu(), app()->statusMenu);
}

void TestStatusMenu::presetFamiliesMatch()
{
    fresh();
    app()->CreateMainMenu();
    const QList<QMenu*> families = {app()->subsubMenu1, app()->subsubMenu2, app()->subsubMenu3, app()->subsubMenu4};
    QStringList firstTitles;
    for (int type = 0; type < 4; ++type) {
        const QList<QAction*> presets = families[type]->actions();
        QCOMPARE(presets.size(), 10);
        QStringList titles;
        for (int place = 1; place <= 10; ++place) {
            auto* preset = qobject_cast<ZOKANSMenuItem*>(presets[place - 1]);
            // Tags run 100 * (type + 1) + place: restart's third preset, type 1 at place 3, is
            // 203.
            QCOMPARE(preset->tag(), 100 * (type + 1) + place);
            titles.append(preset->Title());
        }
        if (type == 0)
            firstTitles = titles;
        // Every family shows the same ten titles as the first.
        QCOMPARE(titles, firstTitles);
    }
    QCOMPARE(firstTitles, QStringList({"in 10 min.", "in 20 min.", "in 30 min.", "in 40 min.", "in 50 min.",
                                       "in 60 min.", "in 90 min.", "in 120 min.", "in 150 min.", "in 180 min."}));
    QCOMPARE(app()->submenu->actions().size(), 4);
    // Nine entries (show, start/stop, template and preset parents, about, service center, website,
    // preferences, quit) and four separators.
    QCOMPARE(app()->statusMenu->actions().size(), 13);
}

void TestStatusMenu::templatesJoinTheMenuInIdOrder()
{
    fresh();
    // Inserted out of order: the menu lists them by id.
    QVERIFY(insertTemplate(*app()->TemplateDB, {.id = 5, .notes = "five", .titel = "Fifth"}));
    QVERIFY(insertTemplate(*app()->TemplateDB, {.id = 1, .notes = "one", .titel = "First"}));
    QVERIFY(insertTemplate(*app()->TemplateDB, {.id = 2, .notes = "", .titel = ""}));
    app()->CreateMainMenu();

    // 57 plus 3 template entries; these sit at indices 4 to 6 after their parent, which moves the
    // preset parent from 4 to 7.
    QCOMPARE(app()->items.size(), 60);
    // The template parent becomes enabled once any template exists.
    QVERIFY(entry(app(), 3)->isEnabled());
    const QList<QAction*> rows = app()->templateSubMenu->actions();
    QCOMPARE(rows.size(), 3);
    // The tag is id + 1000; an entry with an empty title and empty notes is still listed and
    // enabled.
    const QList<std::tuple<int, QString, QString>> expected = {{1001, "First", "one"}, {1002, "", ""}, {1005, "Fifth", "five"}};
    for (int i = 0; i < 3; ++i) {
        auto* row = qobject_cast<ZOKANSMenuItem*>(rows[i]);
        QCOMPARE(row, entry(app(), 4 + i));
        QCOMPARE(row->tag(), std::get<0>(expected[i]));
        QCOMPARE(row->Title(), std::get<1>(expected[i]));
        QCOMPARE(row->toolTip(), std::get<2>(expected[i]));
        QVERIFY(row->isEnabled());
    }
    QCOMPARE(entry(app(), 7)->Title(), QStringLiteral("Start Preset"));
    QCOMPARE(entry(app(), 7)->submenu(), app()->submenu);
}

void TestStatusMenu::templateTextsArePlain()
{
    fresh();
    // An ampersand, quotes and markup, which a menu could read as a shortcut mark or as rich text.
    const QString title = QStringLiteral("Tom & Jerry's \"<b>nap</b>\"");
    const QString notes = QStringLiteral("<b>bold</b> & <i>not</i>\nsecond line, ünïcødé");
    QVERIFY(insertTemplate(*app()->TemplateDB, {.notes = notes, .titel = title}));
    app()->CreateMainMenu();
    ZOKANSMenuItem* row = entry(app(), 4);
    QCOMPARE(row->Title(), title);
    // What the menu draws: the text with its shortcut marks taken out.
    QCOMPARE(row->iconText(), title);

    // The tool tip the menu really shows reads as the notes, markup and all.
    QMenu* menu = app()->templateSubMenu;
    // The menu has to be on screen for actionGeometry and the tool tip event to apply.
    menu->popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    const QPoint inside = menu->actionGeometry(row).center();
    // A tool tip event sent straight to the menu at the entry's centre, as hovering would raise
    // it.
    QHelpEvent help(QEvent::ToolTip, inside, menu->mapToGlobal(inside));
    QCoreApplication::sendEvent(menu, &help);
    // Qt's tool tip window is found by its class name QTipLabel among the visible top-level
    // widgets.
    const auto shownTip = []() -> QLabel* {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->inherits("QTipLabel") && widget->isVisible())
                return qobject_cast<QLabel*>(widget);
        return nullptr;
    };
    // Polled, since the tip may appear after the event returns.
    QTRY_VERIFY(shownTip());
    QLabel* tip = shownTip();
    QTextDocument shown;
    // Read as the user sees it: text Qt would render as rich text is parsed as HTML first, so the
    // notes must come back literally, markup included.
    if (Qt::mightBeRichText(tip->text()))
        shown.setHtml(tip->text());
    else
        shown.setPlainText(tip->text());
    QCOMPARE(shown.toPlainText(), notes);
    QToolTip::hideText();
    menu->hide();
}

void TestStatusMenu::startStopEntryAtBuild_data()
{
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("enabled");
    // Enabled when any of hours, minutes or seconds is non-zero; one second alone is enough.
    QTest::newRow("nothing left") << 0 << 0 << 0 << 0 << "Start Restolo" << false;
    QTest::newRow("five minutes left") << 0 << 5 << 0 << 0 << "Start Restolo" << true;
    QTest::newRow("one second left") << 0 << 0 << 1 << 0 << "Start Restolo" << true;
    QTest::newRow("hours only") << 2 << 0 << 0 << 0 << "Start Restolo" << true;
    // Mode 2 is a running countdown, which shows Stop.
    QTest::newRow("running") << 0 << 5 << 0 << 2 << "Stop Restolo" << true;
}

void TestStatusMenu::startStopEntryAtBuild()
{
    QFETCH(int, hours);
    QFETCH(int, minutes);
    QFETCH(int, seconds);
    QFETCH(int, mode);
    QFETCH(QString, title);
    QFETCH(bool, enabled);
    fresh();
    m_app->set({{"running_hours", hours}, {"running_minutes", minutes}, {"running_seconds", seconds}});
    app()->QuorlinTimer->setMode(mode);
    app()->CreateMainMenu();
    auto* startStop = qobject_cast<ZOKANSMenuItem*>(app()->startStopItem());
    QCOMPARE(startStop->Title(), title);
    QCOMPARE(startStop->isEnabled(), enabled);
    app()->QuorlinTimer->setMode(0);
}

void TestStatusMenu::rebuildReplacesEverything()
{
    fresh();
    app()->CreateMainMenu();
    // The title and icon set on the status item before the rebuild must survive it.
    app()->statusItem->setTitle(QStringLiteral("04:59"));
    const QPointer<QMenu> oldMenu = app()->statusMenu;
    const QPointer<QAction> oldStartStop = app()->startStopItem();
    const QIcon icon = app()->statusItem->currentImage();

    QVERIFY(insertTemplate(*app()->TemplateDB, {.titel = "New"}));
    app()->CreateMainMenu();
    // 57 plus the one new template.
    QCOMPARE(app()->items.size(), 58);
    QVERIFY(app()->statusMenu != oldMenu);
    QVERIFY(app()->startStopItem() != oldStartStop);
    QCOMPARE(app()->statusItem->Menu(), app()->statusMenu);
    QCOMPARE(app()->statusItem->Title(), QStringLiteral("04:59"));
    // An equal cacheKey means the same icon was kept, not a new one made.
    QCOMPARE(app()->statusItem->currentImage().cacheKey(), icon.cacheKey());
    // Every entry hangs under the new status menu at most three parents up, since the presets sit
    // in a family menu inside the preset menu.
    for (QAction* item : std::as_const(app()->items))
        QVERIFY(item->parent() == app()->statusMenu || item->parent()->parent() == app()->statusMenu
                || item->parent()->parent()->parent() == app()->statusMenu);
    // The old menu and its entries go by deleteLater, so they are gone only after deferred deletes
    // run.
    flushDeferredDeletes();
    QVERIFY(!oldMenu);
    QVERIFY(!oldStartStop);
}

void TestStatusMenu::templateChangesMendTheMenuInPlace_data()
{
    // Then the menu is mended for one id or (id -1) all.
    addTemplateChanges();
}

// The menu after a change in place is the menu a whole build gives, and every entry that did not change
// is the same object as before.
void TestStatusMenu::templateChangesMendTheMenuInPlace()
{
    QFETCH(QString, change);
    QFETCH(qint64, id);
    QVERIFY(freshWithFiveTemplates());
    const QPointer<QAction> startStop = app()->startStopItem();
    const QPointer<QAction> quit = app()->items.last();
    QVERIFY(app()->TemplateDB->execute(change));
    // -1 asks for all template entries to be mended; any other id mends only that one.
    if (id < 0)
        app()->UpdateUserTemplateMenu();
    else
        app()->UpdateUserTemplateEntry(id);
    const QStringList mended = shownRows(app());
    // The template entries in App.items stay in step with the submenu, starting right after its
    // parent at index 3.
    QCOMPARE(app()->templateSubMenu->actions(), app()->items.mid(4, app()->templateSubMenu->actions().size()));
    if (id != -7) {
        QCOMPARE(app()->startStopItem(), startStop.data());
        QCOMPARE(app()->items.last(), quit.data());
    }
    // The same as the first build of a program started on this table.
    QCOMPARE(mended, firstBuildRows());
}

void TestStatusMenu::rebuildTakesOverTheTemplateEntries_data()
{
    addTemplateChanges();
}

// A new status menu (a tray that appears again) takes over the template entries that still stand, and
// is the menu a first build gives.
void TestStatusMenu::rebuildTakesOverTheTemplateEntries()
{
    QFETCH(QString, change);
    QFETCH(qint64, id);
    QVERIFY(freshWithFiveTemplates());
    // Template entries keyed by tag before the change, held by QPointer so deleted ones read as
    // null.
    QHash<qint64, QPointer<QAction>> before;
    for (QAction* entry : app()->templateSubMenu->actions())
        before.insert(qobject_cast<ZOKANSMenuItem*>(entry)->tag(), entry);
    const QPointer<QMenu> oldMenu = app()->statusMenu;
    QVERIFY(app()->TemplateDB->execute(change));
    app()->CreateMainMenu();
    QVERIFY(app()->statusMenu != oldMenu);
    flushDeferredDeletes();
    QVERIFY(!oldMenu);

    QMenu* templates = app()->templateSubMenu;
    QVERIFY(templates);
    QCOMPARE(templates->parent(), app()->statusMenu);
    QCOMPARE(entry(app(), 3)->submenu(), templates);
    QCOMPARE(templates->actions(), app()->items.mid(4, templates->actions().size()));
    for (QAction* action : templates->actions()) {
        QCOMPARE(action->parent(), templates);
        auto* row = qobject_cast<ZOKANSMenuItem*>(action);
        // Rows no tag can carry: the whole submenu is built anew.
        QCOMPARE(row == before.value(row->tag()).data(), id != -7 && before.contains(row->tag()));
    }
    // An entry not taken over went with the old menu.
    for (const QPointer<QAction>& old : std::as_const(before))
        QVERIFY(!old || templates->actions().contains(old.data()));
    const QStringList rebuilt = shownRows(app());
    QCOMPARE(rebuilt, firstBuildRows());
}

void TestStatusMenu::noTrayBuildsNoMenu()
{
    // Offscreen there is no tray: the set-up stops before the menu, and the entry's users find none.
    fresh();
    // Emptied first, so the check below shows that CreateStatusMenu added nothing.
    app()->items.clear();
    app()->CreateStatusMenu();
    QVERIFY(!app()->statusItem->isInTray());
    QVERIFY(app()->items.isEmpty());
    QCOMPARE(app()->statusMenu, nullptr);
    QCOMPARE(app()->startStopItem(), nullptr);
    // The main timer window updates the entry on every change of its fields.
    m_app->set({{"running_minutes", 5}});
    QuorlinWindow* window = QuorlinWindow::instance();
    // Editing a field makes the window update the start/stop entry, which does not exist here; the
    // test holds if this returns.
    window->hoursField()->setText(QStringLiteral("3"));
    window->Close();
}

void TestStatusMenu::hotKeyWithoutX11DoesNothing()
{
    // Wayland sessions, like the offscreen platform here, offer no key grabs.
    fresh();
    // The hot key object is made, but none of these calls achieves a grab.
    Keys::initHotKey();
    Keys::registerHotKey();
    QVERIFY(Keys::appHotKey);
    QVERIFY(!Keys::appHotKey->isRegistered());
    Keys::updateHotKey();
    QVERIFY(!Keys::appHotKey->isRegistered());
}

void TestStatusMenu::windowsOpenFromTheMenu_data()
{
    QTest::addColumn<int>("tag");
    QTest::newRow("about") << 96;
    QTest::newRow("service center") << 97;
    QTest::newRow("preferences") << 99;
}

void TestStatusMenu::windowsOpenFromTheMenu()
{
    QFETCH(int, tag);
    fresh();
    app()->CreateMainMenu();
    const auto window = [tag]() -> QWidget* {
        switch (tag) {
        case 96: return ZOKAAboutBox::existing();
        case 97: return ServiceWindow::existing();
        default: return PrefWindow::existing();
        }
    };
    // No window before the entry is chosen, so cleanup() did close the previous test's window.
    QCOMPARE(window(), nullptr);
    entryWithTag(app(), tag)->trigger();
    QWidget* first = window();
    QVERIFY(first && first->isVisible());
    // Chosen again, the same window comes to the front.
    entryWithTag(app(), tag)->trigger();
    QCOMPARE(window(), first);
}

void TestStatusMenu::showEntryShowsTheTimerWindow()
{
    fresh();
    app()->CreateMainMenu();
    QCOMPARE(QuorlinWindow::existing(), nullptr);
    entry(app(), 0)->trigger();
    QuorlinWindow* window = QuorlinWindow::existing();
    QVERIFY(window && window->isVisible());
    QVERIFY(window->userOpen);
    QCOMPARE(window->windowModality(), Qt::NonModal);
}

void TestStatusMenu::websiteOpensInTheBrowser()
{
    fresh();
    app()->CreateMainMenu();
    UrlCatcher catcher;
    entryWithTag(app(), 98)->trigger();
    QCOMPARE(catcher.opened.size(), 1);
    const QUrl url = catcher.opened.first();
    QCOMPARE(url.scheme(), QStringLiteral("http"));
    QVERIFY(!url.host().isEmpty());
    // Exactly one URL, plain http, with a host and an empty path.
    QVERIFY(url.path().isEmpty());
}

void TestStatusMenu::quitEndsTheEventLoop()
{
    fresh();
    app()->CreateMainMenu();
    QSignalSpy aboutToQuit(qApp, &QCoreApplication::aboutToQuit);
    // The quit entry is triggered from inside the running loop; if quitting fails, the 5000 ms
    // timer ends the loop with 1, so the test fails instead of hanging.
    QTimer::singleShot(0, app(), [this] { entryWithTag(app(), 100)->trigger(); });
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
    // 0 shows the loop ended through the quit path.
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(aboutToQuit.size(), 1);
}

void TestStatusMenu::entriesWithoutCommandDoNothing()
{
    fresh();
    m_app->set({{"running_minutes", 5}});
    app()->CreateMainMenu();
    // Separators 2, 49, 51 and 54, the template and preset parents 3 and 4, and the family parents
    // 5, 16, 27 and 38.
    for (int index : {2, 3, 4, 5, 16, 27, 38, 49, 51, 54})
        entry(app(), index)->trigger();
    // Nothing started, opened or changed in the record, though 5 minutes were there to start.
    QCOMPARE(app()->QuorlinTimer->Mode(), 0);
    QCOMPARE(QuorlinWindow::existing(), nullptr);
    QCOMPARE(PrefWindow::existing(), nullptr);
    QCOMPARE(m_app->get("running_minutes"), 5);
}

void TestStatusMenu::startStop_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("userOpen");
    QTest::addColumn<bool>("starts");
    // The title alone picks the action: it is compared with Start Restolo without regard to letter
    // case, and any other title stops.
    QTest::newRow("start, window closed") << "Start Restolo" << false << true;
    QTest::newRow("start, window open") << "Start Restolo" << true << true;
    QTest::newRow("start, other letter case") << "START restolo" << false << true;
    QTest::newRow("stop, window closed") << "Stop Restolo" << false << false;
    QTest::newRow("stop, window open") << "Stop Restolo" << true << false;
    QTest::newRow("any other title stops") << "Pause" << false << false;
}

void TestStatusMenu::startStop()
{
    QFETCH(QString, title);
    QFETCH(bool, userOpen);
    QFETCH(bool, starts);
    fresh();
    // hours is the setting and the running_ fields hold the time left; a start takes the time
    // left, 4:30.
    m_app->set({{"hours", 1}, {"running_hours", 0}, {"running_minutes", 4}, {"running_seconds", 30}});
    app()->CreateMainMenu();
    // The stop cases need a countdown running before the trigger.
    if (!starts)
        app()->QuorlinTimer->setMode(2);
    app()->statusItem->setTitle(QStringLiteral("04:30"));
    if (userOpen)
        QuorlinWindow::instance()->userOpen = true;
    auto* startStop = qobject_cast<ZOKANSMenuItem*>(app()->startStopItem());
    startStop->setTitle(title);

    startStop->trigger();
    QCOMPARE(startStop->Title(), starts ? QStringLiteral("Stop Restolo") : QStringLiteral("Start Restolo"));
    QCOMPARE(app()->QuorlinTimer->Mode(), starts ? 2 : 0);
    // The start leaves the status item's title to the ticks; the stop clears it.
    QCOMPARE(app()->statusItem->Title(), starts ? QStringLiteral("04:30") : QString());
    if (starts) {
        QCOMPARE(app()->QuorlinTimer->timerMinutes, 4);
        QCOMPARE(app()->QuorlinTimer->timerSeconds, 30);
    }
    // Once deferred deletes run, only a window the user had open is still there.
    flushDeferredDeletes();
    QuorlinWindow* window = QuorlinWindow::existing();
    QCOMPARE(window != nullptr, userOpen);
    if (window) {
        // The caption begins with two spaces; the time fields are locked while counting and free
        // again after a stop.
        QCOMPARE(window->butActivateQuorlin()->Caption(), starts ? QStringLiteral("  Stop Restolo")
                                                                 : QStringLiteral("  Start Restolo"));
        QCOMPARE(window->hoursField()->isEnabled(), !starts);
        QCOMPARE(window->minutesField()->isEnabled(), !starts);
    }
    // The record is left as the last tick wrote it.
    QCOMPARE(m_app->get("running_minutes"), 4);
    QCOMPARE(m_app->get("hours"), 1);
    QVERIFY(startStop->isEnabled());
}

void TestStatusMenu::startWithoutTimeChangesNothing()
{
    fresh();
    app()->CreateMainMenu();
    auto* startStop = qobject_cast<ZOKANSMenuItem*>(app()->startStopItem());
    // Disabled at build with no time left; enabled by hand because trigger does nothing on a
    // disabled action, so the handler is reached.
    startStop->setEnabled(true);
    startStop->trigger();
    QCOMPARE(startStop->Title(), QStringLiteral("Start Restolo"));
    QCOMPARE(app()->QuorlinTimer->Mode(), 0);
    QCOMPARE(QuorlinWindow::existing(), nullptr);
}

void TestStatusMenu::stopThenStartResumes()
{
    fresh();
    // The settings say 2:00 and the time left is 1:12:07; the countdown must follow the time left.
    m_app->set({{"hours", 2}, {"minutes", 0}, {"running_hours", 1}, {"running_minutes", 12}, {"running_seconds", 7}});
    app()->CreateMainMenu();
    auto* startStop = qobject_cast<ZOKANSMenuItem*>(app()->startStopItem());
    startStop->trigger();
    QCOMPARE(app()->QuorlinTimer->Mode(), 2);
    // A stop keeps the time left, so the next start resumes at 1:12:07 rather than at the setting.
    startStop->trigger();
    QCOMPARE(app()->QuorlinTimer->Mode(), 0);
    startStop->trigger();
    QCOMPARE(app()->QuorlinTimer->Mode(), 2);
    QCOMPARE(app()->QuorlinTimer->timerHours, 1);
    QCOMPARE(app()->QuorlinTimer->timerMinutes, 12);
    QCOMPARE(app()->QuorlinTimer->timerSeconds, 7);
}

void TestStatusMenu::presetsStartTheirCountdown_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("minutes");
    // The type is the tag's hundreds less one, and the preset's minutes are split into hours: 309
    // is type 2 at place 9, 150 min, so 2 h 30.
    QTest::newRow("shutdown in 10") << 101 << 0 << 0 << 10;
    QTest::newRow("shutdown in 120") << 108 << 0 << 2 << 0;
    QTest::newRow("restart in 30") << 203 << 1 << 0 << 30;
    QTest::newRow("restart in 120") << 208 << 1 << 2 << 0;
    QTest::newRow("sleep in 60") << 306 << 2 << 1 << 0;
    QTest::newRow("sleep in 150") << 309 << 2 << 2 << 30;
    QTest::newRow("log out in 90") << 407 << 3 << 1 << 30;
    QTest::newRow("log out in 180") << 410 << 3 << 3 << 0;
}

void TestStatusMenu::presetsStartTheirCountdown()
{
    QFETCH(int, tag);
    QFETCH(int, type);
    QFETCH(int, hours);
    QFETCH(int, minutes);
    fresh();
    // A sound left over from a template, which a preset start must clear.
    m_app->record()->setActualRestoloValue("template_sound", "Hero");
    app()->CreateMainMenu();
    entryWithTag(app(), tag)->trigger();
    QCOMPARE(app()->QuorlinTimer->Mode(), 2);
    QCOMPARE(m_app->get("type"), type);
    QCOMPARE(m_app->get("running_hours"), hours);
    QCOMPARE(m_app->get("running_minutes"), minutes);
    // The default is opposite to the expected value, so a missing key fails.
    QCOMPARE(m_app->record()->getActualRestoloValue("is_user_template", true), false);
    QCOMPARE(m_app->record()->getActualRestoloValue("template_sound", QString()), QString());
    QCOMPARE(m_app->get("template_notification"), 0);
    QCOMPARE(m_app->get("template_time"), 0);
    QCOMPARE(app()->startStopItem()->text(), QStringLiteral("Stop Restolo"));
}

void TestStatusMenu::templatesStartTheirCountdown_data()
{
    QTest::addColumn<int>("notification");
    QTest::addColumn<int>("sound");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("soundName");
    // notification maps to the stored mode (0 and 1 give 0, 2 gives 1, 3 gives 2); sound is an
    // index into a list of names, where 0, 99 and -4 all give Basso.
    QTest::newRow("none") << 0 << 0 << 0 << "Basso";
    QTest::newRow("the separator row") << 1 << 2 << 0 << "Bottle";
    QTest::newRow("notification") << 2 << 13 << 1 << "Tink";
    QTest::newRow("notification and sound") << 3 << 4 << 2 << "Funk";
    QTest::newRow("sound index outside the list") << 3 << 99 << 2 << "Basso";
    QTest::newRow("negative sound index") << 3 << -4 << 2 << "Basso";
}

void TestStatusMenu::templatesStartTheirCountdown()
{
    QFETCH(int, notification);
    QFETCH(int, sound);
    QFETCH(int, mode);
    QFETCH(QString, soundName);
    fresh();
    QVERIFY(insertTemplate(*app()->TemplateDB, {.id = 7, .hours = 3, .minutes = 25, .type = 2,
                                                .notification = notification, .sound = sound, .notificationTime = 4}));
    app()->CreateMainMenu();
    entryWithTag(app(), 1007)->trigger();
    QCOMPARE(app()->QuorlinTimer->Mode(), 2);
    QCOMPARE(m_app->get("type"), 2);
    QCOMPARE(m_app->get("running_hours"), 3);
    QCOMPARE(m_app->get("running_minutes"), 25);
    QCOMPARE(m_app->record()->getActualRestoloValue("is_user_template", false), true);
    QCOMPARE(m_app->record()->getActualRestoloValue("template_sound", QString()), soundName);
    QCOMPARE(m_app->get("template_notification"), mode);
    QCOMPARE(m_app->get("template_time"), 4);
}

void TestStatusMenu::templateRowsOutOfRangeStartNothing_data()
{
    QTest::addColumn<TemplateRow>("row");
    // Each row breaks one bound; its other fields keep their defaults.
    QTest::newRow("negative hours") << TemplateRow{.hours = -1};
    QTest::newRow("hours beyond the field") << TemplateRow{.hours = 10000};
    QTest::newRow("negative minutes") << TemplateRow{.minutes = -5};
    // Minutes must stay below 60.
    QTest::newRow("sixty minutes") << TemplateRow{.minutes = 60};
    QTest::newRow("type 4") << TemplateRow{.type = 4};
    QTest::newRow("type -1") << TemplateRow{.type = -1};
    QTest::newRow("notification 4") << TemplateRow{.notification = 4};
    QTest::newRow("negative notification") << TemplateRow{.notification = -1};
    // A lead time of 6 is refused, while 4 is accepted in templatesStartTheirCountdown.
    QTest::newRow("lead time 6") << TemplateRow{.notification = 2, .notificationTime = 6};
    QTest::newRow("negative lead time") << TemplateRow{.notification = 2, .notificationTime = -1};
    // 2^40, far past any 32-bit field.
    QTest::newRow("huge hours") << TemplateRow{.hours = 1LL << 40};
}

void TestStatusMenu::templateRowsOutOfRangeStartNothing()
{
    QFETCH(TemplateRow, row);
    fresh();
    // Prior values that a partial start would overwrite.
    m_app->set({{"running_minutes", 7}, {"type", 1}});
    row.id = 3;
    QVERIFY(insertTemplate(*app()->TemplateDB, row));
    app()->CreateMainMenu();
    entryWithTag(app(), 1003)->trigger();
    // No countdown starts and nothing in the record changes.
    QCOMPARE(app()->QuorlinTimer->Mode(), 0);
    QCOMPARE(m_app->get("running_minutes"), 7);
    QCOMPARE(m_app->get("type"), 1);
}

void TestStatusMenu::templateIdsBeyond32BitsStartTheirTemplate_data()
{
    QTest::addColumn<qint64>("id");
    QTest::newRow("just below 2^31") << qint64(std::numeric_limits<qint32>::max() - 10);
    QTest::newRow("2^31 - 1") << qint64(std::numeric_limits<qint32>::max());
    // Its low 32 bits are 7, the decoy's id, and its tag 2^32 + 1007 cut to 32 bits would read
    // 1007, the decoy's tag.
    QTest::newRow("2^32 + 7, same low bits as the decoy") << (qint64(1) << 32) + 7;
    // The largest id whose tag, id + 1000, still fits in qint64.
    QTest::newRow("largest that takes the 1000") << std::numeric_limits<qint64>::max() - 1000;
}

// A decoy template 7 stands where a tag cut to 32 bits would land.
void TestStatusMenu::templateIdsBeyond32BitsStartTheirTemplate()
{
    QFETCH(qint64, id);
    fresh();
    QVERIFY(insertTemplate(*app()->TemplateDB, {.id = 7, .hours = 1, .minutes = 5, .type = 0}));
    QVERIFY(insertTemplate(*app()->TemplateDB, {.id = id, .hours = 2, .minutes = 40, .type = 3}));
    app()->CreateMainMenu();
    // The tag is id + 1000 at full 64-bit width.
    ZOKANSMenuItem* item = entryWithTag(app(), id + 1000);
    QVERIFY(item);
    item->trigger();
    QCOMPARE(app()->QuorlinTimer->Mode(), 2);
    // Type 3 and 2:40 come from the wide template, not from the decoy's type 0 and 1:05.
    QCOMPARE(m_app->get("type"), 3);
    QCOMPARE(m_app->get("running_hours"), 2);
    QCOMPARE(m_app->get("running_minutes"), 40);
}

void TestStatusMenu::templateIdsNoTagCanCarryStartNothing()
{
    fresh();
    m_app->set({{"running_minutes", 7}, {"type", 1}});
    // -900 + 1000 would be the tag of Quit, -899 + 1000 that of a preset.
    for (qint64 id : {qint64(-900), qint64(-899), std::numeric_limits<qint64>::max()})
        QVERIFY(insertTemplate(*app()->TemplateDB, {.id = id, .minutes = 20}));
    app()->CreateMainMenu();
    const QList<QAction*> entries = app()->templateSubMenu->actions();
    // All three are listed, though none can be started; the qint64 maximum has no room for the
    // added 1000.
    QCOMPARE(entries.size(), 3);
    for (QAction* entry : entries) {
        // Disabled and tagged 0, so neither the trigger nor a tag lookup reaches a template.
        QVERIFY(!entry->isEnabled());
        QCOMPARE(qobject_cast<ZOKANSMenuItem*>(entry)->tag(), 0);
        entry->trigger();
    }
    QCOMPARE(app()->QuorlinTimer->Mode(), 0);
    QCOMPARE(m_app->get("running_minutes"), 7);
}

void TestStatusMenu::deletedTemplateStartsNothing()
{
    fresh();
    QVERIFY(insertTemplate(*app()->TemplateDB, {.id = 4, .minutes = 20}));
    app()->CreateMainMenu();
    // The row is removed after the menu was built and no mend follows, so the entry still stands.
    QVERIFY(app()->TemplateDB->execute("DELETE FROM quorlin_templates"));
    entryWithTag(app(), 1004)->trigger();
    // The trigger finds no row and starts nothing; running_minutes stays at the new program's 0.
    QCOMPARE(app()->QuorlinTimer->Mode(), 0);
    QCOMPARE(m_app->get("running_minutes"), 0);
}

QTEST_MAIN(TestStatusMenu)
#include "tst_statusmenu.moc"

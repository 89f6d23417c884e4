// The status item and the building of its menu (App's status-menu builders).
#include "platform/Picture.h"
#include "app/App.h"
#include "core/AppLang.h"
#include "core/Pictures.h"
#include "app/ZOKANSMenuItem.h"
#include "core/ZOKARestoloClass.h"
#include "core/ZOKATimer.h"
#include "platform/SqliteDb.h"
#include "platform/StatusItem.h"

#include <QMenu>
#include <QPixmap>
#include <algorithm>
#include <limits>

namespace {

// The places of the ten presets of every action: the title's literal (minutes) by place 1 to 10.
const char* const kPresetLiterals[10] = {"in 10 ", "in 20 ", "in 30 ", "in 40 ", "in 50 ",
                                         "in 60 ", "in 90 ", "in 120 ", "in 150 ", "in 180 "};

QIcon statusImage(const Picture* picture, Picture* mask)
{
    if (!picture)
        return QIcon();
    Picture image(picture->image);
    image.image2x = picture->image2x;
    image.Transparent = picture->Transparent;
    image.mask = mask;
    return image.toIcon();
}

// Every entry goes the same way: it becomes App.item, gets its title and tag, joins its menu and
// is appended to App.items.
ZOKANSMenuItem* addEntry(class App& app, QMenu* menu, const QString& title, qint64 tag = 0)
{
    auto* entry = new ZOKANSMenuItem(menu);
    app.item = entry;
    entry->setTitle(title);
    entry->setTag(tag);
    menu->addAction(entry);
    app.items.append(entry);
    return entry;
}

// Where the template entries begin in App.items: after show, start/stop, separator and their parent.
constexpr qsizetype kFirstTemplateItem = 4;

// The tag of a template row: its id + 1000. A negative id (written from outside) would give the tag of
// another command, and one this close to the top cannot take the 1000: such an entry is listed but
// starts nothing (tag 0).
qint64 templateTag(qint64 id)
{
    return id >= 0 && id <= std::numeric_limits<qint64>::max() - 1000 ? id + 1000 : 0;
}

// A template row's entry: title from titel, tool tip from notes.
ZOKANSMenuItem* newTemplateEntry(class App& app, SqliteQuery& row, QMenu* submenu)
{
    auto* entry = new ZOKANSMenuItem(submenu);
    app.item = entry;
    entry->setTitle(row.text(7));
    entry->setTag(templateTag(row.integer(0)));
    entry->setEnabled(entry->tag() != 0);
    entry->setToolTip(row.text(6));
    return entry;
}

// A standing entry takes its row's title and notes; one that did not change is left alone (a change
// tells the panel).
void retitle(ZOKANSMenuItem* entry, SqliteQuery& row)
{
    if (entry->Title() != row.text(7))
        entry->setTitle(row.text(7));
    if (entry->toolTip() != row.text(6))
        entry->setToolTip(row.text(6));
}

// Brings the template entries of submenu (listed in App.items from kFirstTemplateItem on) in line with
// the table: rows and entries both come by ascending id, so they are walked side by side; what is
// unchanged stays, what changed is retitled, the entries of rows that are gone are dropped and the new
// rows are inserted in their place. False, and the walk left halfway, for a row no tag can carry.
bool bringTemplateEntriesInLine(class App& app, QMenu* submenu, QAction* parent)
{
    auto rows = app.TemplateDB ? app.TemplateDB->select(QStringLiteral("SELECT * FROM quorlin_templates")) : nullptr;
    QList<QAction*> entries = submenu->actions();
    // Our own copy: one shared with the menu would be copied again at every insertion and removal.
    entries.detach();
    const auto tagAt = [&entries](qsizetype at) { return static_cast<ZOKANSMenuItem*>(entries.at(at))->tag(); };
    qsizetype at = 0;
    const auto dropEntry = [&] {
        QAction* gone = entries.takeAt(at);
        app.items.removeAt(kFirstTemplateItem + at);
        submenu->removeAction(gone);
        delete gone;
    };
    while (rows && rows->next()) {
        const qint64 tag = templateTag(rows->integer(0));
        if (tag == 0)
            return false;
        while (at < entries.size() && tagAt(at) < tag)
            dropEntry();
        if (at < entries.size() && tagAt(at) == tag) {
            retitle(static_cast<ZOKANSMenuItem*>(entries.at(at++)), *rows);
            continue;
        }
        ZOKANSMenuItem* entry = newTemplateEntry(app, *rows, submenu);
        submenu->insertAction(entries.value(at), entry);
        entries.insert(at, entry);
        app.items.insert(kFirstTemplateItem + at++, entry);
    }
    while (at < entries.size())
        dropEntry();
    parent->setEnabled(!entries.isEmpty());
    return true;
}

void addSeparator(class App& app, QMenu* menu)
{
    ZOKANSMenuItem* separator = ZOKANSMenuItem::CreateSeparator(menu);
    app.item = separator;
    menu->addAction(separator);
    app.items.append(separator);
}

QMenu* newMenu(QMenu* owner)
{
    auto* menu = new QMenu(owner);
    menu->setToolTipsVisible(true);
    return menu;
}

// The preset family: one action entry in App.submenu opening the ten presets of that action.
void addPresetMenu(class App& app, const QString& actionTitle, QMenu* presets, qint32 type)
{
    ZOKANSMenuItem* parent = addEntry(app, app.submenu, actionTitle);
    parent->setSubmenu(presets);
    for (int place = 1; place <= 10; ++place)
        addEntry(app, presets, QLatin1String(kPresetLiterals[place - 1]) + AppLang::menu_item_minutes(),
                 100 * (type + 1) + place);
}

} // namespace

void App::CreateStatusMenu()
{
    if (!statusItem)
        return;
    // With no tray yet, the item is set up as soon as one appears.
    connect(statusItem, &StatusItem::trayAppeared, this, &App::CreateStatusMenu, Qt::UniqueConnection);
    if (!statusItem->CreateMenu(-1))
        return;
    statusItem->setImage(statusImage(app_icon(), app_icon_mask()), QStringLiteral("zoka-restolo"));
    // Shown only while the menu is open: its pictures are read then.
    statusItem->setAlternateImage(deferred_icon([] { return statusImage(app_icon_hit(), app_icon_mask()); }),
                                  QStringLiteral("zoka-restolo-highlighted"));
    statusItem->setHighlightMode(true);
    CreateMainMenu();
}

void App::CreateMainMenu()
{
    items.clear();
    QMenu* previous = statusMenu;
    statusMenu = newMenu(nullptr);

    addEntry(*this, statusMenu, AppLang::menu_item_show_quorlin(), 1);

    auto* startStop = new ZOKANSMenuItem(statusMenu);
    item = startStop;
    const auto running = [this](const char* key) {
        return actualQuorlinItem ? actualQuorlinItem->getActualRestoloValue(QLatin1String(key), qint32(0)) : 0;
    };
    if (running("running_hours") == 0 && running("running_minutes") == 0 && running("running_seconds") == 0)
        startStop->setEnabled(false);
    startStop->setTitle(QuorlinTimer && QuorlinTimer->Mode() == 2 ? AppLang::app_disable_text()
                                                                  : AppLang::app_enable_text());
    startStop->setTag(2);
    statusMenu->addAction(startStop);
    items.append(startStop);

    addSeparator(*this, statusMenu);
    CreateUserTemplateMenu();
    CreatePresetSubMenu();
    addSeparator(*this, statusMenu);
    addEntry(*this, statusMenu, AppLang::menu_item_about_quorlin(), 96);
    addSeparator(*this, statusMenu);
    addEntry(*this, statusMenu, AppLang::menu_item_show_zokaservices(), 97);
    addEntry(*this, statusMenu, AppLang::menu_item_visit_website(), 98);
    addSeparator(*this, statusMenu);
    addEntry(*this, statusMenu, AppLang::menu_item_preferences(), 99);
    addEntry(*this, statusMenu, AppLang::menu_item_quit_application(), 100);

    if (statusItem)
        statusItem->setMenu(statusMenu);
    // The old menu may still be on its way out of an event; it goes once that event is done.
    if (previous)
        previous->deleteLater();
}

void App::CreateUserTemplateMenu()
{
    ZOKANSMenuItem* parent = addEntry(*this, statusMenu, AppLang::menu_item_start_template());
    parent->setEnabled(false);
    // The entries outlive the status menu around them: a new one (a tray that appears again) takes them
    // over and brings them in line with the table. Qt searches a menu's whole list for each entry it
    // inserts, so filling a submenu of n entries anew costs n² steps; bringing it in line costs n.
    if (QMenu* kept = templateSubMenu; kept && kept->parent() != statusMenu) {
        const qsizetype built = items.size();
        items.append(kept->actions());
        if (bringTemplateEntriesInLine(*this, kept, parent)) {
            kept->setParent(statusMenu, kept->windowFlags());
            parent->setSubmenu(kept);
            return;
        }
        // Rows no tag can carry: the old entries go with the old menu.
        items.resize(built);
        parent->setEnabled(false);
    }
    templateSubMenu = newMenu(statusMenu);
    parent->setSubmenu(templateSubMenu);

    auto rows = TemplateDB ? TemplateDB->select(QStringLiteral("SELECT * FROM quorlin_templates")) : nullptr;
    if (!rows)
        return;
    QList<QAction*> entries;
    while (rows->next()) {
        parent->setEnabled(true);
        ZOKANSMenuItem* entry = newTemplateEntry(*this, *rows, templateSubMenu);
        entries.append(entry);
        items.append(entry);
    }
    // Qt looks for the entry to insert before from the front: placed from the last to the first, each
    // before the one placed last, it is found at once. No copy of the menu's list may be held while
    // inserting, or every insertion copies the whole list.
    QAction* before = nullptr;
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry) {
        templateSubMenu->insertAction(before, *entry);
        before = *entry;
    }
}

void App::UpdateUserTemplateMenu()
{
    // Without a menu of the usual shape there is nothing to mend: build it.
    QAction* parent = items.value(kFirstTemplateItem - 1);
    if (!statusMenu || !templateSubMenu || !parent || parent->menu<QMenu*>() != templateSubMenu) {
        CreateMainMenu();
        return;
    }
    ZOKANSMenuItem* const lastBuilt = item;
    if (!bringTemplateEntriesInLine(*this, templateSubMenu, parent)) {
        // A row written from outside with an id no tag can carry: the plain build places it.
        templateSubMenu = nullptr;
        CreateMainMenu();
        return;
    }
    item = lastBuilt;
}

void App::UpdateUserTemplateEntry(qint64 id)
{
    QAction* parent = items.value(kFirstTemplateItem - 1);
    const QList<QAction*> entries = templateSubMenu ? templateSubMenu->actions() : QList<QAction*>();
    const auto tagOf = [](const QAction* entry) { return static_cast<const ZOKANSMenuItem*>(entry)->tag(); };
    const qint64 tag = templateTag(id);
    auto rows = TemplateDB && tag != 0 ? TemplateDB->select(QStringLiteral("SELECT * FROM quorlin_templates WHERE quorlin_id = ?"),
                                                            {QVariant(id)})
                                       : nullptr;
    // The entries stand by ascending tag unless rows written from outside carry none: then, and without
    // a menu of the usual shape, the whole submenu is brought in line.
    if (!rows || !statusMenu || !parent || parent->menu<QMenu*>() != templateSubMenu
        || (!entries.isEmpty() && tagOf(entries.last()) == 0)) {
        rows.reset();
        UpdateUserTemplateMenu();
        return;
    }
    const qsizetype at = std::lower_bound(entries.cbegin(), entries.cend(), tag,
                                          [&tagOf](const QAction* entry, qint64 wanted) { return tagOf(entry) < wanted; })
        - entries.cbegin();
    auto* entry = at < entries.size() && tagOf(entries.at(at)) == tag ? static_cast<ZOKANSMenuItem*>(entries.at(at))
                                                                      : nullptr;
    const bool stored = rows->next();
    if (stored && entry) {
        retitle(entry, *rows);
    } else if (stored) {
        ZOKANSMenuItem* const lastBuilt = item;
        ZOKANSMenuItem* added = newTemplateEntry(*this, *rows, templateSubMenu);
        item = lastBuilt;
        templateSubMenu->insertAction(entries.value(at), added);
        items.insert(kFirstTemplateItem + at, added);
    } else if (entry) {
        items.removeAt(kFirstTemplateItem + at);
        templateSubMenu->removeAction(entry);
        delete entry;
    }
    parent->setEnabled(!templateSubMenu->actions().isEmpty());
}

void App::CreatePresetSubMenu()
{
    submenu = newMenu(statusMenu);
    subsubMenu1 = newMenu(submenu);
    subsubMenu2 = newMenu(submenu);
    subsubMenu3 = newMenu(submenu);
    subsubMenu4 = newMenu(submenu);
    ZOKANSMenuItem* parent = addEntry(*this, statusMenu, AppLang::menu_item_start_preset());
    parent->setSubmenu(submenu);
    CreateShutDownMenu();
    CreateRestartMenu();
    CreateSleepMenu();
    CreateLogOffMenu();
}

void App::CreateShutDownMenu()
{
    addPresetMenu(*this, AppLang::menu_item_shutdown(), subsubMenu1, 0);
}

void App::CreateRestartMenu()
{
    addPresetMenu(*this, AppLang::menu_item_restart(), subsubMenu2, 1);
}

void App::CreateSleepMenu()
{
    addPresetMenu(*this, AppLang::menu_item_sleep_mode(), subsubMenu3, 2);
}

void App::CreateLogOffMenu()
{
    addPresetMenu(*this, AppLang::menu_item_log_out(), subsubMenu4, 3);
}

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
    statusItem->setAlternateImage(statusImage(app_icon_hit(), app_icon_mask()), QStringLiteral("zoka-restolo-highlighted"));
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
    templateSubMenu = newMenu(statusMenu);
    ZOKANSMenuItem* parent = addEntry(*this, statusMenu, AppLang::menu_item_start_template());
    parent->setEnabled(false);
    parent->setSubmenu(templateSubMenu);

    auto rows = TemplateDB ? TemplateDB->select(QStringLiteral("SELECT * FROM quorlin_templates")) : nullptr;
    if (!rows)
        return;
    while (rows->next()) {
        parent->setEnabled(true);
        const qint64 id = rows->integer(0);
        // A negative id (written from outside) would give the tag of another command, and one this close
        // to the top cannot take the 1000: such an entry is listed but starts nothing.
        const bool taggable = id >= 0 && id <= std::numeric_limits<qint64>::max() - 1000;
        ZOKANSMenuItem* entry = addEntry(*this, templateSubMenu, rows->text(7), taggable ? id + 1000 : 0);
        entry->setEnabled(taggable);
        entry->setToolTip(rows->text(6));
    }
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

#include "app/MenuBar1.h"
#include "app/App.h"
#include "core/AppLang.h"
#include "mainwindow/QuorlinWindow.h"
#include "preferences/PrefWindow.h"
#include "service/ServiceWindow.h"
#include "service/ZOKAAboutBox.h"
#include "core/UpdaterEngine.h"
#include "platform/DesktopOpener.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>
#include <QShortcutEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <utility>

namespace {
QPointer<class MenuBar1> g_menuBar;

// F10 and a title's key (Alt with its letter) as the desktops' own programs answer them: the menu
// opens at its first item, and the menu bar holds the focus while its menus are open, so that the
// control below is not heard as focused and Left and Right stay in the menu bar (Qt gives the focus
// back between two menus to whatever holds it). The control gets it back once the menus close (one
// Escape: Qt's own way with a title's key leaves the title highlighted for a second one), unless
// another one has taken it from the bar meanwhile (a reader's focus request).
class KeyboardOpener : public QObject {
public:
    explicit KeyboardOpener(QMenuBar* bar)
        : QObject(bar)
        , m_bar(bar)
    {
        setObjectName(QLatin1String(kName));
        for (QAction* title : bar->actions()) {
            if (QMenu* menu = title->menu()) {
                connect(menu, &QMenu::aboutToHide, this, &KeyboardOpener::menuClosing);
                menu->installEventFilter(this);
            }
        }
        bar->installEventFilter(this);
    }

    static KeyboardOpener* of(QWidget* bar)
    {
        return static_cast<KeyboardOpener*>(bar->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly));
    }

    // Opens the title's menu (the first one's by default) at its first item.
    void open(QAction* title = nullptr)
    {
        if (m_bar->actions().isEmpty())
            return;
        if (!title)
            title = m_bar->actions().constFirst();
        QWidget* focus = QApplication::focusWidget();
        // Opened again from an open menu (a reader's), the control below stays the one to go back to.
        if (!m_open || (focus && focus != m_bar))
            m_below = focus && focus != m_bar && focus->window() == m_bar->window() ? focus : nullptr;
        m_open = true;
        m_bar->setFocus(Qt::MenuBarFocusReason);
        m_bar->setActiveAction(title);
        if (QMenu* menu = title->menu()) {
            for (QAction* item : menu->actions()) {
                if (!item->isSeparator() && item->isVisible() && item->isEnabled()) {
                    menu->setActiveAction(item);
                    break;
                }
            }
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Escape closes a menu opened here at once, the title left highlighted by no one: Qt's own
        // Escape hands the keys to the bar, and the title is heard taking the focus on the way back.
        if (event->type() == QEvent::KeyPress && watched != m_bar && m_open) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                static_cast<QMenu*>(watched)->hide();
                return true;
            }
            return false;
        }
        // The bar's shortcuts are its titles' keys.
        if (event->type() != QEvent::Shortcut || watched != m_bar)
            return false;
        const QKeySequence keys = static_cast<QShortcutEvent*>(event)->key();
        for (QAction* title : m_bar->actions()) {
            if (title->menu() && title->isVisible() && title->isEnabled() && QKeySequence::mnemonic(title->text()) == keys) {
                open(title);
                return true;
            }
        }
        return false;
    }

private:
    void menuClosing()
    {
        if (!m_open)
            return;
        // Left and Right close one menu and open the next within the same key: the bar is left only
        // when no menu is open after it.
        QTimer::singleShot(0, this, [this] {
            if (!m_open || QApplication::activePopupWidget())
                return;
            m_open = false;
            const bool barHolds = m_bar->window()->focusWidget() == m_bar;
            if (m_below && barHolds)
                m_below->setFocus(Qt::MenuBarFocusReason);
            else if (m_bar->hasFocus())
                m_bar->clearFocus();
            m_below = nullptr;
        });
    }

    static constexpr const char* kName = "restoloKeyboardOpener";
    QMenuBar* m_bar;
    QPointer<QWidget> m_below;
    bool m_open = false;
};

// A window's own copy of an item: it shows the item's text, state and shortcut as they are now and
// as they change, and choosing it chooses the item. Its shortcut answers in its own window only, so
// that no two copies ever claim the same key.
QAction* copyOf(QAction* item, QObject* parent)
{
    auto* copy = new QAction(parent);
    copy->setObjectName(item->objectName());
    copy->setSeparator(item->isSeparator());
    copy->setMenuRole(item->menuRole());
    const auto follow = [item, copy] {
        copy->setText(item->text());
        copy->setEnabled(item->isEnabled());
        copy->setCheckable(item->isCheckable());
        copy->setChecked(item->isChecked());
        copy->setVisible(item->isVisible());
        copy->setShortcuts(item->shortcuts());
    };
    follow();
    copy->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(item, &QAction::changed, copy, follow);
    QObject::connect(copy, &QAction::triggered, item, [item] { item->trigger(); });
    return copy;
}

// A menu title with its mnemonic, as desktops expect (Alt+W, Alt+H): its first letter that no title
// before it uses, so no two titles share a key.
QString withMnemonic(const QString& title, QString& taken)
{
    if (title.contains(QLatin1Char('&')))
        return title;
    for (qsizetype i = 0; i < title.size(); ++i) {
        const QChar letter = title.at(i).toLower();
        if (letter.isLetterOrNumber() && !taken.contains(letter)) {
            taken += letter;
            return title.left(i) + QLatin1Char('&') + title.mid(i);
        }
    }
    return title;
}

QMenu* copyOf(QMenu* menu, QWidget* parent, QString& takenMnemonics)
{
    auto* copy = new QMenu(parent);
    copy->setObjectName(menu->objectName());
    copy->menuAction()->setObjectName(menu->menuAction()->objectName());
    const QString shownTitle = withMnemonic(menu->title(), takenMnemonics);
    const auto follow = [menu, copy, shownTitle] {
        // The mnemonic stays on the title it was chosen for; another title is shown as it is.
        copy->setTitle(QString(shownTitle).remove(QLatin1Char('&')) == menu->title() ? shownTitle : menu->title());
        copy->menuAction()->setEnabled(menu->menuAction()->isEnabled());
        copy->menuAction()->setVisible(menu->menuAction()->isVisible());
    };
    follow();
    QObject::connect(menu->menuAction(), &QAction::changed, copy, follow);
    // The menu as shown has no separator at its ends and never two in a row.
    QAction* pendingSeparator = nullptr;
    for (QAction* item : menu->actions()) {
        if (item->isSeparator()) {
            if (!copy->actions().isEmpty() && !pendingSeparator)
                pendingSeparator = item;
            continue;
        }
        if (pendingSeparator)
            copy->addAction(copyOf(std::exchange(pendingSeparator, nullptr), copy));
        copy->addAction(copyOf(item, copy));
    }
    return copy;
}

const QString kBarName = QStringLiteral("MenuBar1");
} // namespace

class MenuBar1* MenuBar1()
{
    if (!g_menuBar)
        g_menuBar = new class MenuBar1();
    return g_menuBar;
}

MenuBar1::MenuBar1()
    : QObject(QCoreApplication::instance())
{
    Untitled0();
    Untitled1();
    // A shortcut only answers in a window that shows its item, and the picture-shaped windows have no
    // menu bar: every other window of the program is given copies of the items with shortcuts when
    // it is shown.
    QCoreApplication::instance()->installEventFilter(this);
}

bool MenuBar1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto* window = static_cast<QWidget*>(watched);
    const Qt::WindowType type = window->windowType();
    // Menus, menu bars and tool bars would show the items as entries of their own.
    if (!window->isWindow() || (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool)
        || qobject_cast<QMenu*>(window) || qobject_cast<QMenuBar*>(window) || window->inherits("QToolBar"))
        return false;
    // The copies on its menu bar answer there.
    if (window->findChild<QMenuBar*>(kBarName, Qt::FindDirectChildrenOnly))
        return false;
    QStringList given;
    for (QAction* action : window->actions())
        given << action->objectName();
    for (const auto& menu : m_menus)
        for (QAction* item : menu->actions())
            if (!item->shortcut().isEmpty() && !given.contains(item->objectName()))
                window->addAction(copyOf(item, window));
    return false;
}

MenuBar1::~MenuBar1() = default;

void MenuBar1::Untitled0()
{
    addMenu(QStringLiteral("WindowMenu"), AppLang::menu_item_window());
    addItem(QStringLiteral("WindowMenu"), QStringLiteral("WindowShowRestolo"), AppLang::menu_item_show_quorlin());
}

void MenuBar1::Untitled1()
{
    const QString help = QStringLiteral("HelpMenu");
    addMenu(help, QStringLiteral("Help"));
    addItem(help, QStringLiteral("HelpVisitHelpdesk"), QStringLiteral("Visit Helpdesk"));
    addSeparator(help, QStringLiteral("UntitledSeparator"));
    addItem(help, QStringLiteral("HelpZOKAServiceCenter"), AppLang::menu_item_show_zokaservices());
    addItem(help, QStringLiteral("HelpVisitourWebsite"), AppLang::menu_item_visit_website());
    // With no application menu on this desktop, the preferences, About and update items stay in the
    // Help menu where they are appended.
    addItem(help, QStringLiteral("BearbeitenSettings"), AppLang::menu_item_preferences(), QStringLiteral("Ctrl+,"));
    addItem(help, QStringLiteral("BearbeitenAboutZOKARestolo"), AppLang::menu_item_about_quorlin());
    addItem(help, QStringLiteral("HelpCheckforUpdate"), AppLang::menu_item_check_updates());
    addSeparator(help, QStringLiteral("UntitledSeparator0"));
    addSeparator(help, QStringLiteral("UntitledSeparator1"));
}

void MenuBar1::addMenu(const QString& name, const QString& text)
{
    auto menu = std::make_unique<QMenu>(text);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    m_menus.push_back(std::move(menu));
}

void MenuBar1::addItem(const QString& menuName, const QString& name, const QString& text, const QString& shortcut)
{
    QMenu* menu = Child(menuName)->menu();
    auto* item = new QAction(text, menu);
    item->setObjectName(name);
    if (!shortcut.isEmpty())
        item->setShortcut(QKeySequence(shortcut));
    menu->addAction(item);
}

void MenuBar1::addSeparator(const QString& menuName, const QString& name)
{
    QMenu* menu = Child(menuName)->menu();
    QAction* separator = menu->addSeparator();
    separator->setObjectName(name);
}

QAction* MenuBar1::Child(const QString& name) const
{
    for (const auto& menu : m_menus) {
        if (menu->objectName() == name)
            return menu->menuAction();
        for (QAction* item : menu->actions())
            if (item->objectName() == name)
                return item;
    }
    return nullptr;
}

QList<QMenu*> MenuBar1::menus() const
{
    QList<QMenu*> list;
    for (const auto& menu : m_menus)
        list.append(menu.get());
    return list;
}

void MenuBar1::addTo(QWidget* window) const
{
    if (!window->layout())
        return;
    auto* bar = new QMenuBar(window);
    bar->setObjectName(kBarName);
    QString takenMnemonics;
    for (const auto& menu : m_menus)
        bar->addMenu(copyOf(menu.get(), bar, takenMnemonics));
    window->layout()->setMenuBar(bar);
    auto* opener = new KeyboardOpener(bar);
    connect(new QShortcut(QKeySequence(Qt::Key_F10), window), &QShortcut::activated, opener, [opener] { opener->open(); });
}

bool MenuBar1::openMenu(QWidget* bar, QAction* title)
{
    KeyboardOpener* opener = bar ? KeyboardOpener::of(bar) : nullptr;
    if (!opener)
        return false;
    opener->open(title);
    return true;
}

void bindMenuHandlers(class App* app)
{
    const std::pair<const char*, bool (App::*)()> table[] = {
        {"BearbeitenAboutZOKARestolo", &App::_BearbeitenAboutZOKARestolo_Action},
        {"BearbeitenSettings", &App::_BearbeitenSettings_Action},
        {"HelpZOKAServiceCenter", &App::_HelpZOKAServiceCenter_Action},
        {"HelpVisitourWebsite", &App::_HelpVisitourWebsite_Action},
        {"HelpVisitHelpdesk", &App::_HelpVisitHelpdesk_Action},
        {"WindowShowRestolo", &App::_WindowShowRestolo_Action},
        {"HelpCheckforUpdate", &App::_HelpCheckforUpdate_Action},
    };
    for (const auto& [name, handler] : table) {
        QAction* item = MenuBar1()->Child(QLatin1String(name));
        QObject::connect(item, &QAction::triggered, app, [app, handler = handler] { (app->*handler)(); });
    }
}

bool App::_BearbeitenAboutZOKARestolo_Action()
{
    ZOKAAboutBox::instance()->Show();
    return true;
}

bool App::_BearbeitenSettings_Action()
{
    PrefWindow::instance()->Show();
    return true;
}

bool App::_HelpZOKAServiceCenter_Action()
{
    ServiceWindow::instance()->Show();
    return true;
}

bool App::_HelpVisitourWebsite_Action()
{
    DesktopOpener::openOrSay(QUrl(websiteAddress()));
    return true;
}

bool App::_HelpVisitHelpdesk_Action()
{
    DesktopOpener::openOrSay(QUrl(helpdeskAddress()));
    return true;
}

bool App::_WindowShowRestolo_Action()
{
    QuorlinWindow::openForUser(true);
    return true;
}

bool App::_HelpCheckforUpdate_Action()
{
    UpdaterEngine::Init(updateFeedAddress(), QStringLiteral("ZOKA Restolo"), false);
    UpdaterEngine::CheckForUpdates();
    return true;
}

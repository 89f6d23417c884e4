/*
 * Gives Qt's accessibility layer its own view of menu bars passed to mark(): the bar's children
 * are its titles, and each title's single child is its menu. factory answers Qt's queries only for
 * a QMenuBar carrying the kMarked property and for a QAction with a menu that sits on such a bar;
 * for anything else it returns nullptr, so Qt's own interfaces apply. Both interfaces stop
 * reporting focus on the bar or a title while a menu of the bar is open, leaving the focus to the
 * open menu's item.
 */
#include "app/MenuBarAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWindow>

namespace MenuBarAccessible {

namespace {

// Dynamic property name that mark sets on a bar; factory and barOf check it, so bars without it
// keep Qt's usual interfaces.
const char kMarked[] = "restoloMenuBar";

// True when any title's menu is shown; used to move the reported focus away from the bar and its
// titles.
bool menuOpen(const QMenuBar* bar)
{
    for (QAction* title : bar->actions())
        if (title->menu() && title->menu()->isVisible())
            return true;
    return false;
}

// One action can be added to several widgets, so the first marked QMenuBar among its associated
// objects is taken as its bar, or nullptr when there is none.
QMenuBar* barOf(QAction* title)
{
    for (QObject* holder : title->associatedObjects())
        if (auto* bar = qobject_cast<QMenuBar*>(holder); bar && bar->property(kMarked).toBool())
            return bar;
    return nullptr;
}

class BarAccessible : public QAccessibleWidget {
public:
    explicit BarAccessible(QMenuBar* bar)
        : QAccessibleWidget(bar, QAccessible::MenuBar)
    {
    }

    int childCount() const override { return int(bar()->actions().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QAction*> titles = bar()->actions();
        return index >= 0 && index < titles.size() ? QAccessible::queryAccessibleInterface(titles.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // A null child gives -1, and so does an interface whose object is not one of the bar's
        // titles, through indexOf.
        return child ? int(bar()->actions().indexOf(qobject_cast<QAction*>(child->object()))) : -1;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // The bar holds the keys for its open menu; the item under them is what has the focus.
        if (menuOpen(bar()))
            s.focused = false;
        return s;
    }

private:
    QMenuBar* bar() const { return static_cast<QMenuBar*>(widget()); }
};

class TitleAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TitleAccessible(QAction* title, QMenuBar* bar)
        : m_title(title)
        , m_bar(bar)
    {
    }

    // Both pointers become null once the action or the bar is destroyed, which makes the interface
    // invalid for Qt.
    bool isValid() const override { return m_title && m_bar; }
    QObject* object() const override { return m_title; }
    QWindow* window() const override { return m_bar ? m_bar->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_bar); }
    int childCount() const override { return m_title->menu() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && m_title->menu() ? QAccessible::queryAccessibleInterface(m_title->menu()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && m_title->menu() && child->object() == m_title->menu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAccessibleInterface* menu = child(0);
        return menu && menu->rect().contains(x, y) ? menu : nullptr;
    }
    QRect rect() const override
    {
        // actionGeometry is in bar coordinates; moving it by the bar's global origin gives the
        // screen rectangle that readers expect.
        return m_bar->actionGeometry(m_title).translated(m_bar->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QString text(QAccessible::Text t) const override
    {
        // The mnemonic marker is dropped, so "&Help" is read as "Help".
        if (t == QAccessible::Name)
            return QString(m_title->text()).remove(QLatin1Char('&'));
        if (t == QAccessible::Accelerator)
            return QKeySequence::mnemonic(m_title->text()).toString(QKeySequence::NativeText);
        return QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = !m_bar->isVisible() || !m_title->isVisible();
        s.disabled = !m_title->isEnabled();
        s.hasPopup = m_title->menu() != nullptr;
        // Focused while the bar is worked without a menu open; with one open, its item is.
        s.focused = m_bar->activeAction() == m_title && !menuOpen(m_bar);
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {showMenuAction()}; }
    // Acts as a toggle: an open menu is hidden; otherwise making the title active opens its menu.
    // Unknown action names and disabled titles are ignored.
    void doAction(const QString& name) override
    {
        if (name != showMenuAction() || !m_title->isEnabled())
            return;
        if (m_title->menu() && m_title->menu()->isVisible())
            m_title->menu()->hide();
        else
            m_bar->setActiveAction(m_title);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QAction> m_title;
    QPointer<QMenuBar> m_bar;
};

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    // The static_cast relies on the class-name match.
    if (className == QLatin1String("QMenuBar") && object->property(kMarked).toBool())
        return new BarAccessible(static_cast<QMenuBar*>(object));
    if (className == QLatin1String("QAction")) {
        auto* title = static_cast<QAction*>(object);
        // Items without a menu are left to Qt's own interface.
        if (!title->menu())
            return nullptr;
        if (QMenuBar* bar = barOf(title))
            return new TitleAccessible(title, bar);
    }
    return nullptr;
}

} // namespace

void mark(QMenuBar* bar)
{
    // The factory is installed once per process, when the first bar is marked.
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(factory);
    }
    // The property is set before the query below, so any interface made from here on comes from
    // factory.
    bar->setProperty(kMarked, true);
    // A listening reader may have met the bar as it was made.
    if (QAccessible::isActive())
        if (QAccessibleInterface* met = QAccessible::queryAccessibleInterface(bar); met && !dynamic_cast<BarAccessible*>(met))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(met));
}

} // namespace MenuBarAccessible

#pragma once
#include <QList>
#include <QObject>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QWidget;

// The program's menu bar: a Window menu and a Help menu. The desktop has no menu bar of its own for
// the program, so every framed window of the program shows it (addTo); its key shortcuts work in
// every window of the program, framed or not.
// The menus and items held here are the description and carry the handlers; no window shows them.
// Each window gets copies of its own, which follow their item's text and state and trigger it: Qt
// keeps one accessible interface per menu item, owned by the first bar that asked, so items shared
// by several bars were read as that bar's, and not at all once it was gone.
class MenuBar1 : public QObject {
    Q_OBJECT
public:
    MenuBar1();
    ~MenuBar1() override;

    // The Window menu.
    void Untitled0();
    // The Help menu.
    void Untitled1();

    // The item (or menu title) of that name, or nullptr.
    QAction* Child(const QString& name) const;
    // The menus in menu-bar order.
    QList<QMenu*> menus() const;
    // Puts a menu bar of the window's own at the top of a framed window that has a layout.
    void addTo(QWidget* window) const;
    // Opens the title's menu on a bar put there as F10 opens the first (a reader's request); false
    // for a bar of another kind.
    static bool openMenu(QWidget* bar, QAction* title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addMenu(const QString& name, const QString& text);
    void addItem(const QString& menuName, const QString& name, const QString& text, const QString& shortcut = {});
    void addSeparator(const QString& menuName, const QString& name);

    std::vector<std::unique_ptr<QMenu>> m_menus;
};

// The one menu bar; the first call creates it.
class MenuBar1* MenuBar1();
// Binds the menu items to the application object's handlers by item name; once, at start-up.
void bindMenuHandlers(class App* app);

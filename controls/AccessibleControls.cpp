#include "controls/AccessibleControls.h"
#include "controls/LinkLabel.h"
#include "controls/PillButton.h"
#include "controls/AutoButton.h"
#include "controls/GradiantCanvas.h"
#include "platform/ReaderEvents.h"
#include "platform/WindowMenuBar.h"

#include <QAccessible>
#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QAccessibleWidget>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <vector>

namespace AccessibleControls {

namespace {

// How long a reader's request waits for its window to become active before it is dropped: long
// enough for a window manager that grants the activation on a busy machine, short enough that a
// refused one is not taken up later, when the user brings the window forward.
constexpr int kActivationWaitMs = 750;

// Whether a reader's request may still be run on the control: it is shown (not on a page of its
// window that is not) and on.
bool takesRequests(const QWidget* control)
{
    return control && control->isVisible() && control->isEnabled();
}

// A reader's request held until its window is the active one, then run once the activation has
// settled (Qt gives the window's focus back as it activates it); dropped, changing nothing, if the
// window does not become active in time or the control is no longer there to take it.
class WhenActive : public QObject {
public:
    WhenActive(QWidget* control, std::function<void()> action)
        : QObject(control->window())
        , m_control(control)
        , m_action(std::move(action))
    {
        control->window()->installEventFilter(this);
        QTimer::singleShot(kActivationWaitMs, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate && m_action) {
            QTimer::singleShot(0, parent(), [control = m_control, action = std::move(m_action)] {
                if (takesRequests(control))
                    action();
            });
            m_action = nullptr;
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> m_control;
    std::function<void()> m_action;
};

// The focus events as a reader needs them: each names the object that says it holds the focus.
// Qt names the widget that took it, where that is a list, a tab bar or a menu whose row, tab or
// item holds the focus; the event goes to that one instead, and not again when it was the last
// one heard (the row, announced as the list's current one, before the list's own event).
QAccessible::UpdateHandler g_platformUpdate = nullptr;
QAccessible::Id g_lastFocus = 0;

void followFocus(QAccessibleEvent* event);

void forward(QAccessibleEvent* event)
{
    if (g_platformUpdate) {
        g_platformUpdate(event);
        return;
    }
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(followFocus);
}

QAccessibleInterface* focusHolder(QAccessibleInterface* named)
{
    QAccessibleInterface* node = named;
    for (int depth = 0; node && node->isValid() && depth < 5; ++depth) {
        if (node->state().focused)
            return node;
        QAccessibleInterface* next = node->focusChild();
        if (next == node)
            break;
        node = next;
    }
    return nullptr;
}

void followFocus(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::Focus && QAccessible::isActive()) {
        QAccessibleInterface* named = event->accessibleInterface();
        QAccessibleInterface* holder = named ? focusHolder(named) : nullptr;
        if (holder && holder != named) {
            const QAccessible::Id id = QAccessible::uniqueId(holder);
            if (id == g_lastFocus)
                return;
            g_lastFocus = id;
            QAccessibleEvent moved(holder, QAccessible::Focus);
            forward(&moved);
            return;
        }
        if (named)
            g_lastFocus = QAccessible::uniqueId(named);
    }
    forward(event);
}

QString stripped(const QString& caption)
{
    // The start/stop caption carries two leading blanks for the drawing; a reader needs none.
    return caption.trimmed();
}

// Offers the set-focus action (what a reader's GrabFocus asks for), which Qt gives every widget that
// takes the focus, beside the control's own actions: a control that takes the focus from the keyboard
// takes it from a reader too.
template <class Interface>
class TakesFocus : public Interface {
public:
    using Interface::Interface;

    QStringList actionNames() const override
    {
        QStringList names = Interface::actionNames();
        for (const QString& name : this->QAccessibleWidget::actionNames())
            if (!names.contains(name))
                names << name;
        return names;
    }
    void doAction(const QString& name) override
    {
        if (name != QAccessibleActionInterface::setFocusAction()) {
            Interface::doAction(name);
            return;
        }
        focusWhenActive(this->widget());
    }
};

// A pop-up's value as read-only text: readers say it after the pop-up's name, as they do a native
// pop-up's, and read it again from the text when it changes.
class ValueText : public QAccessibleTextInterface {
public:
    virtual QString valueText() const = 0;

    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return valueText().mid(start, qMax(0, end - start)); }
    int characterCount() const override { return int(valueText().size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override
    {
        *start = 0;
        *end = characterCount();
        return QString();
    }
};

// A part of a control with no widget of its own (a drawn tab, a list row): a leaf under the control.
template <class Control>
class PartAccessible : public QAccessibleInterface {
public:
    PartAccessible(Control* control, int index)
        : m_control(control)
        , m_index(index)
    {
    }

    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_control ? m_control->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_control.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}

protected:
    QPointer<Control> m_control;
    int m_index;
};

// The parts' interfaces of one control, made as a reader first asks for them and let go with the
// control's own interface.
template <class Part, class Control>
class Parts {
public:
    Parts() = default;
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;
    ~Parts()
    {
        for (QAccessible::Id id : m_ids)
            QAccessible::deleteAccessibleInterface(id);
    }
    QAccessibleInterface* at(Control* control, int index) const
    {
        while (int(m_ids.size()) <= index)
            m_ids.push_back(QAccessible::registerAccessibleInterface(new Part(control, int(m_ids.size()))));
        return QAccessible::accessibleInterface(m_ids.at(size_t(index)));
    }
    int indexOf(const QAccessibleInterface* part) const
    {
        for (size_t i = 0; i < m_ids.size(); ++i)
            if (QAccessible::accessibleInterface(m_ids.at(i)) == part)
                return int(i);
        return -1;
    }

private:
    mutable std::vector<QAccessible::Id> m_ids;
};

// One tab of a drawn tab bar.
class TabAccessible : public PartAccessible<GradiantCanvas>, public QAccessibleActionInterface {
public:
    using PartAccessible::PartAccessible;

    bool isValid() const override { return m_control && m_index < m_control->tabCount(); }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return QString();
        return stripped(m_control->tabNames().value(m_index));
    }

    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        const int start = m_control->tabStartPoints().value(m_index);
        const int width = m_control->tabWidths().value(m_index);
        return QRect(m_control->mapToGlobal(QPoint(start, 0)), QSize(width, m_control->height()));
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.selected = m_control->TabSelected == m_index + 1;
        s.checkable = true;
        s.checked = s.selected;
        // The chosen tab holds the bar's focus, as a reader expects of a tab list.
        s.focusable = true;
        s.focused = s.selected && m_control->hasFocus();
        s.disabled = !m_control->isEnabled();
        s.invisible = !m_control->isVisible();
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    // A reader's focus request on a tab chooses it with the bar's keys, where the arrows would.
    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString& name) override
    {
        if (!m_control || !m_control->isEnabled())
            return;
        if (name == pressAction()) {
            m_control->chooseTab(m_index + 1);
        } else if (name == setFocusAction()) {
            // Chosen before the bar takes the focus (in its window made active first), so that the
            // focus is heard once, on this tab.
            QPointer<GradiantCanvas> bar = m_control;
            const int tab = m_index + 1;
            actWhenActive(bar, [bar, tab] {
                if (!bar)
                    return;
                if (bar->TabSelected != tab)
                    bar->chooseTab(tab);
                bar->setFocus(Qt::OtherFocusReason);
            });
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// The gradient control: a push button with one caption, a page-tab list with several.
class GradiantCanvasAccessible : public QAccessibleWidget {
public:
    explicit GradiantCanvasAccessible(GradiantCanvas* canvas)
        : QAccessibleWidget(canvas, QAccessible::Button)
    {
    }

    GradiantCanvas* canvas() const { return static_cast<GradiantCanvas*>(widget()); }
    bool isTabBar() const { return canvas()->tabCount() > 1; }

    QAccessible::Role role() const override { return isTabBar() ? QAccessible::PageTabList : QAccessible::Button; }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // A tab bar's focus is its chosen tab's: one focused object.
        if (isTabBar())
            s.focused = false;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        // A button is named by its caption, a tab bar by its chosen tab.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            if (!isTabBar())
                return stripped(canvas()->Caption());
            return stripped(canvas()->tabNames().value(canvas()->TabSelected - 1));
        }
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return isTabBar() ? canvas()->tabCount() : 0; }
    QAccessibleInterface* focusChild() const override
    {
        if (isTabBar() && canvas()->hasFocus())
            return child(canvas()->TabSelected - 1);
        return QAccessibleWidget::focusChild();
    }

    QAccessibleInterface* child(int index) const override
    {
        if (!isTabBar() || index < 0 || index >= canvas()->tabCount())
            return nullptr;
        return m_tabs.at(canvas(), index);
    }

    int indexOfChild(const QAccessibleInterface* child) const override { return m_tabs.indexOf(child); }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* tab = child(i);
            if (tab && tab->rect().contains(x, y))
                return tab;
        }
        return nullptr;
    }

    QStringList actionNames() const override
    {
        return isTabBar() ? QStringList() : QStringList{pressAction()};
    }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && !isTabBar())
            canvas()->press();
    }

private:
    Parts<TabAccessible, GradiantCanvas> m_tabs;
};

// A picture button: a push button named by its accessible name or, failing that, its help tag.
class AutoButtonAccessible : public QAccessibleWidget {
public:
    explicit AutoButtonAccessible(AutoButton* button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return widget()->toolTip();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            static_cast<AutoButton*>(widget())->press();
    }
};

// A pop-up pill's menu as it closes gives the focus back to the pill, and a reader hears it there
// again, as it hears a pop-up of Qt's: Qt leaves the focus on the pill while its menu is open and
// says nothing when it closes.
class MenuClosesToPill : public QObject {
public:
    static void follow(PillButton* pill)
    {
        if (!pill->menu()->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly))
            new MenuClosesToPill(pill);
    }

private:
    explicit MenuClosesToPill(PillButton* pill)
        : QObject(pill->menu())
        , m_pill(pill)
    {
        setObjectName(QLatin1String(kName));
        pill->menu()->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && QAccessible::isActive() && m_pill->hasFocus()) {
            QAccessibleEvent focus(m_pill, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
        return false;
    }

    static constexpr const char* kName = "restoloMenuClosesToPill";
    PillButton* m_pill;
};

// A pill: a combo box showing its caption when it has a menu, a push button otherwise. A pop-up's
// menu stands under it, and while the menu is open with an entry highlighted, that entry holds the
// focus and the pill claims none.
class PillButtonAccessible : public QAccessibleWidget, public ValueText {
public:
    explicit PillButtonAccessible(PillButton* pill)
        : QAccessibleWidget(pill, QAccessible::Button)
    {
        MenuClosesToPill::follow(pill);
    }

    PillButton* pill() const { return static_cast<PillButton*>(widget()); }
    QMenu* openList() const
    {
        QMenu* menu = pill()->hasMenu() ? pill()->menu() : nullptr;
        return menu && menu->isVisible() && menu->activeAction() ? menu : nullptr;
    }

    int childCount() const override { return pill()->hasMenu() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && childCount() ? QAccessible::queryAccessibleInterface(pill()->menu()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && childCount() && child->object() == pill()->menu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (openList())
            s.focused = false;
        return s;
    }
    QAccessibleInterface* focusChild() const override
    {
        if (QMenu* menu = openList())
            return QAccessible::queryAccessibleInterface(menu)->focusChild();
        return QAccessibleWidget::focusChild();
    }

    QString valueText() const override { return pill()->hasMenu() ? stripped(pill()->caption()) : QString(); }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface && pill()->hasMenu())
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::Role role() const override { return pill()->hasMenu() ? QAccessible::ComboBox : QAccessible::Button; }

    QString text(QAccessible::Text t) const override
    {
        // Named by what it sets (its own name or its label); the caption is its value.
        if (t == QAccessible::Value)
            return stripped(pill()->caption());
        const QString own = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && own.isEmpty())
            return stripped(pill()->caption());
        return own;
    }

    QStringList actionNames() const override
    {
        if (pill()->hasMenu())
            return {showMenuAction(), pressAction()};
        return {pressAction()};
    }
    void doAction(const QString& name) override
    {
        // Pressing an open pop-up closes its list, as a click on it does.
        const bool opens = pill()->hasMenu() && (name == showMenuAction() || name == pressAction());
        if (opens && pill()->menu()->isVisible()) {
            pill()->menu()->hide();
        } else if (opens) {
            QPointer<PillButton> pill = this->pill();
            actWhenActive(pill, [pill] {
                if (pill)
                    pill->showMenu();
            });
        } else if (name == pressAction()) {
            pill()->press();
        }
    }
};

// A link: named by the address it shows, pressed to open it.
class LinkLabelAccessible : public QAccessibleWidget {
public:
    explicit LinkLabelAccessible(LinkLabel* link)
        : QAccessibleWidget(link, QAccessible::Link)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<LinkLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            static_cast<LinkLabel*>(widget())->press();
    }
};

// A tool button that picks a page (a toolbar of pages): a page tab, and pressing it is a click, so
// the page changes as it does for the mouse, not just its checked state.
class PageButtonAccessible : public QAccessibleWidget {
public:
    explicit PageButtonAccessible(QToolButton* button)
        : QAccessibleWidget(button, QAccessible::PageTab)
    {
    }

    QToolButton* button() const { return static_cast<QToolButton*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return QString(button()->text()).remove(QLatin1Char('&'));
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = button()->isChecked();
        // The chosen page's tab is checked too, as Qt announces it when the button toggles.
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            button()->click();
    }
};

// A pop-up's list while it is closed: its entry of the value is selected, so a reader finds the
// value in the list without opening it, and no entry is current, so none claims the focus the pop-up
// holds. Opening the list makes the entry current again (Qt does that). The change of value is
// announced as new text.
class ClosedList : public QObject {
public:
    static void follow(QComboBox* box)
    {
        if (!box->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly))
            new ClosedList(box);
    }

private:
    explicit ClosedList(QComboBox* box)
        : QObject(box)
        , m_box(box)
        , m_value(box->currentText())
    {
        setObjectName(QLatin1String(kName));
        box->view()->window()->installEventFilter(this);
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            const QString now = m_box->currentText();
            if (QAccessible::isActive() && now != m_value) {
                QAccessibleTextUpdateEvent event(m_box, 0, m_value, now);
                QAccessible::updateAccessibility(&event);
            }
            m_value = now;
            settle();
        });
        settle();
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            settle();
        return false;
    }

    void settle()
    {
        QAbstractItemView* view = m_box->view();
        if (!view->selectionModel() || view->isVisible())
            return;
        const QModelIndex value = m_box->model()->index(m_box->currentIndex(), m_box->modelColumn(), m_box->rootModelIndex());
        view->selectionModel()->select(value, QItemSelectionModel::ClearAndSelect);
        view->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }

    static constexpr const char* kName = "restoloClosedList";
    QComboBox* m_box;
    QString m_value;
};

// A pop-up of Qt's: as Qt's own, but named by its name or label where it has one. Qt names a
// pop-up by its value on this platform, so a reader would say "Daily" and never what is chosen.
class ComboBoxAccessible : public QAccessibleWidget, public ValueText {
public:
    explicit ComboBoxAccessible(QComboBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox)
    {
        ClosedList::follow(box);
    }

    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }

    QString valueText() const override { return text(QAccessible::Value); }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        const QString value = box()->isEditable() ? box()->lineEdit()->text() : box()->currentText();
        if (t == QAccessible::Value)
            return value;
        const QString own = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && own.isEmpty())
            return value;
        return own;
    }
    void setText(QAccessible::Text t, const QString& text) override
    {
        if (t == QAccessible::Value && box()->isEditable())
            box()->setEditText(text);
        else
            QAccessibleWidget::setText(t, text);
    }

    // The list that drops down, and the editor of an editable pop-up.
    int childCount() const override { return box()->isEditable() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->isEditable())
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        if (child->object() == box()->view())
            return 0;
        if (box()->isEditable() && child->object() == box()->lineEdit())
            return 1;
        return -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = box()->view()->isVisible();
        s.editable = box()->isEditable();
        return s;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name != showMenuAction() && name != pressAction())
            return;
        if (box()->view()->isVisible()) {
            box()->hidePopup();
            return;
        }
        QPointer<QComboBox> box = this->box();
        actWhenActive(box, [box] {
            if (box)
                box->showPopup();
        });
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// A text area: its text, caret and selection as Qt's own interface gives them, and in its text
// attributes the misspelt words its spell checker underlines ("invalid:spelling", which readers look
// for), which Qt's own leaves out as they are no part of the document. A read-only one of rich text
// (the release notes) is a read-only text too, read line by line, where Qt's own makes it a label.
template <class Area>
class TextAreaAccessible : public QAccessibleWidget, public QAccessibleTextInterface, public QAccessibleEditableTextInterface {
public:
    explicit TextAreaAccessible(Area* area)
        : QAccessibleWidget(area, QAccessible::EditableText)
    {
    }

    Area* area() const { return static_cast<Area*>(widget()); }
    QTextDocument* document() const { return area()->document(); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface && !area()->isReadOnly())
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return area()->toPlainText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiLine = true;
        s.readOnly = area()->isReadOnly();
        s.editable = !s.readOnly;
        s.selectableText = true;
        return s;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QTextCursor cursorAt(int offset) const
    {
        QTextCursor cursor(document());
        cursor.setPosition(qBound(0, offset, characterCount()));
        return cursor;
    }

    void selection(int index, int* start, int* end) const override
    {
        const QTextCursor cursor = area()->textCursor();
        *start = *end = 0;
        if (index == 0 && cursor.hasSelection()) {
            *start = cursor.selectionStart();
            *end = cursor.selectionEnd();
        }
    }
    int selectionCount() const override { return area()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override
    {
        QTextCursor cursor = area()->textCursor();
        cursor.clearSelection();
        area()->setTextCursor(cursor);
    }
    void setSelection(int, int start, int end) override
    {
        QTextCursor cursor = cursorAt(start);
        cursor.setPosition(qBound(0, end, characterCount()), QTextCursor::KeepAnchor);
        area()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return area()->textCursor().position(); }
    void setCursorPosition(int position) override { area()->setTextCursor(cursorAt(position)); }

    QString text(int start, int end) const override
    {
        return area()->toPlainText().mid(start, qMax(0, end - start));
    }
    int characterCount() const override { return qMax(0, document()->characterCount() - 1); }
    QRect characterRect(int offset) const override
    {
        const QRect at = area()->cursorRect(cursorAt(offset));
        return QRect(area()->viewport()->mapToGlobal(at.topLeft()), at.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return area()->cursorForPosition(area()->viewport()->mapFromGlobal(point)).position();
    }
    void scrollToSubstring(int start, int end) override
    {
        const QTextCursor keep = area()->textCursor();
        area()->setTextCursor(cursorAt(end));
        area()->ensureCursorVisible();
        area()->setTextCursor(cursorAt(start));
        area()->ensureCursorVisible();
        area()->setTextCursor(keep);
    }

    // The run around the offset: a word the spell checker marks, or the stretch between two of them.
    QString attributes(int offset, int* start, int* end) const override
    {
        const QTextBlock block = document()->findBlock(offset);
        *start = block.position();
        *end = block.position() + block.length() - 1;
        if (!block.isValid() || !block.layout())
            return QString();
        const int inBlock = offset - block.position();
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            if (range.format.underlineStyle() != QTextCharFormat::SpellCheckUnderline)
                continue;
            if (inBlock >= range.start && inBlock < range.start + range.length) {
                *start = block.position() + range.start;
                *end = *start + range.length;
                return QStringLiteral("invalid:spelling;");
            }
            if (range.start + range.length <= inBlock)
                *start = qMax(*start, block.position() + range.start + range.length);
            else
                *end = qMin(*end, block.position() + range.start);
        }
        return QString();
    }

    void deleteText(int start, int end) override
    {
        QTextCursor cursor = cursorAt(start);
        cursor.setPosition(qBound(0, end, characterCount()), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    void insertText(int offset, const QString& text) override { cursorAt(offset).insertText(text); }
    void replaceText(int start, int end, const QString& text) override
    {
        QTextCursor cursor = cursorAt(start);
        cursor.setPosition(qBound(0, end, characterCount()), QTextCursor::KeepAnchor);
        cursor.insertText(text);
    }
};

// A menu text without its mnemonic's marks; a doubled one stands for itself.
QString withoutMarks(QString text)
{
    for (qsizetype at = text.indexOf(QLatin1Char('&')); at >= 0; at = text.indexOf(QLatin1Char('&'), at + 1))
        text.remove(at, 1);
    return text;
}

// A label of ours, read as Qt reads a label, but dimmed only where what it stands in is: some are
// dimmed for their look alone (a unit beside a field, a version line), and a reader would call a text
// "dimmed" that is as live as the controls beside it.
class LabelAccessible : public QAccessibleWidget {
public:
    explicit LabelAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    QLabel* label() const { return static_cast<QLabel*>(widget()); }

    QAccessible::Role role() const override { return label()->pixmap().isNull() ? QAccessible::StaticText : QAccessible::Graphic; }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return withoutMarks(label()->text());
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const QWidget* holder = widget()->parentWidget();
        s.disabled = holder && !holder->isEnabled();
        // As Qt's own says of a label.
        s.readOnly = true;
        return s;
    }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        auto found = QAccessibleWidget::relations(match);
        QAccessibleInterface* buddy = label()->buddy() ? QAccessible::queryAccessibleInterface(label()->buddy()) : nullptr;
        if ((match & QAccessible::Labelled) && buddy)
            found.append({buddy, QAccessible::Labelled});
        return found;
    }
};

// The pop-up a list view drops down from, if it is one.
QComboBox* popUpOf(const QAbstractItemView* view)
{
    QWidget* container = view->parentWidget();
    auto* box = qobject_cast<QComboBox*>(container ? container->parentWidget() : nullptr);
    return box && box->view() == view ? box : nullptr;
}

// One row of a list: a leaf named by its text. The current row holds the focus only while the list
// has it (Qt's own says it does wherever the focus is: a closed pop-up's entry, a list left behind).
// A reader's focus request makes it current and gives the list the focus, as the arrows do; on a
// pop-up's entry, its press chooses it as Return does.
class ListRowAccessible : public PartAccessible<QListView>, public QAccessibleActionInterface {
public:
    using PartAccessible::PartAccessible;

    // Rows before it came or went: it stays with its row.
    void moveTo(int index) { m_index = index; }

    QModelIndex index() const
    {
        if (!m_control || !m_control->model())
            return QModelIndex();
        return m_control->model()->index(m_index, m_control->modelColumn(), m_control->rootIndex());
    }
    QComboBox* popUp() const { return m_control ? popUpOf(m_control) : nullptr; }
    bool isSeparator() const
    {
        return index().data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
    }

    bool isValid() const override { return index().isValid(); }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? index().data(Qt::DisplayRole).toString() : QString();
    }
    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        const QRect row = m_control->visualRect(index());
        return QRect(m_control->viewport()->mapToGlobal(row.topLeft()), row.size());
    }
    QAccessible::Role role() const override { return isSeparator() ? QAccessible::Separator : QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const QModelIndex at = index();
        const bool choosable = (at.flags() & Qt::ItemIsSelectable) && (at.flags() & Qt::ItemIsEnabled);
        s.disabled = !(at.flags() & Qt::ItemIsEnabled);
        s.selectable = choosable;
        s.focusable = choosable;
        s.selected = m_control->selectionModel() && m_control->selectionModel()->isSelected(at);
        s.focused = m_control->hasFocus() && m_control->currentIndex() == at;
        s.invisible = !m_control->isVisible() || !m_control->viewport()->rect().intersects(m_control->visualRect(at));
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        if (!isValid() || !state().focusable)
            return {};
        if (popUp())
            return {pressAction(), toggleAction(), setFocusAction()};
        return {setFocusAction()};
    }
    void doAction(const QString& name) override
    {
        if (!actionNames().contains(name))
            return;
        if (name == setFocusAction()) {
            // An entry of a closed pop-up is out of the keys' reach: the pop-up takes the focus.
            QComboBox* box = popUp();
            if (box && !m_control->isVisible()) {
                focusWhenActive(box);
                return;
            }
            // In its window made active first. The row is made current before the list takes the
            // focus, so that the list's focus is heard once, on this row; with the focus on the list
            // already, the new current row is heard as it moves.
            QPointer<QListView> list = m_control;
            const int row = m_index;
            actWhenActive(list, [list, row] {
                if (!list || !list->model())
                    return;
                const QModelIndex at = list->model()->index(row, list->modelColumn(), list->rootIndex());
                if (list->currentIndex() != at)
                    list->setCurrentIndex(at);
                list->setFocus(Qt::OtherFocusReason);
            });
            return;
        }
        // Chosen as Return chooses it: the pop-up closes, takes the entry and says it was activated.
        QComboBox* box = popUp();
        const int row = m_index;
        box->hidePopup();
        box->setCurrentIndex(row);
        Q_EMIT box->activated(row);
        Q_EMIT box->textActivated(box->itemText(row));
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// The rows' interfaces of a list, kept beside the list (its own interface may be met anew) and
// following the rows: a row keeps its interface as rows before it come and go. A reader that sees
// the list hears of each row that comes, and of each row that goes while it is still there; a list out
// of sight (its window, or its pop-up's, not shown) is met whole when it shows, and floods no reader
// with its rows as its window is made.
class ListRows : public QObject {
public:
    static ListRows* of(QListView* list)
    {
        QObject* rows = list->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly);
        return rows ? static_cast<ListRows*>(rows) : new ListRows(list);
    }
    ~ListRows() override { forget(0, int(m_ids.size()) - 1); }

    QAccessibleInterface* at(int index)
    {
        if (int(m_ids.size()) <= index)
            m_ids.resize(size_t(index) + 1, 0);
        QAccessible::Id& id = m_ids[size_t(index)];
        if (!id)
            id = QAccessible::registerAccessibleInterface(new ListRowAccessible(m_list, index));
        return QAccessible::accessibleInterface(id);
    }
    int indexOf(const QAccessibleInterface* row) const
    {
        const QAccessible::Id id = row ? QAccessible::uniqueId(const_cast<QAccessibleInterface*>(row)) : 0;
        const auto found = std::find(m_ids.cbegin(), m_ids.cend(), id);
        return id && found != m_ids.cend() ? int(found - m_ids.cbegin()) : -1;
    }

private:
    explicit ListRows(QListView* list)
        : QObject(list)
        , m_list(list)
    {
        setObjectName(QLatin1String(kName));
        // The lists are flat, and keep their models: every row is a row of the list.
        QAbstractItemModel* model = list->model();
        connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) { came(first, last); });
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) { going(first, last); });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) { forget(first, last); });
    }

    bool seen() const
    {
        QComboBox* box = popUpOf(m_list);
        return QAccessible::isActive() && (box ? static_cast<QWidget*>(box) : m_list)->window()->isVisible();
    }

    void came(int first, int last)
    {
        if (first < int(m_ids.size())) {
            m_ids.insert(m_ids.begin() + first, size_t(last - first + 1), 0);
            renumberFrom(last + 1);
        }
        if (!seen())
            return;
        for (int row = first; row <= last; ++row)
            rowChanged(at(row), true);
    }

    void going(int first, int last)
    {
        if (!seen())
            return;
        // The last first: each index told is the row's as the reader has the list then.
        for (int row = last; row >= first; --row)
            rowChanged(at(row), false);
    }

    void forget(int first, int last)
    {
        last = qMin(last, int(m_ids.size()) - 1);
        if (first > last)
            return;
        for (int row = first; row <= last; ++row)
            if (m_ids[size_t(row)])
                QAccessible::deleteAccessibleInterface(m_ids[size_t(row)]);
        m_ids.erase(m_ids.begin() + first, m_ids.begin() + last + 1);
        renumberFrom(first);
    }

    void renumberFrom(int first)
    {
        for (int row = first; row < int(m_ids.size()); ++row)
            if (m_ids[size_t(row)])
                static_cast<ListRowAccessible*>(QAccessible::accessibleInterface(m_ids[size_t(row)]))->moveTo(row);
    }

    static constexpr const char* kName = "restoloListRows";
    QListView* m_list;
    std::vector<QAccessible::Id> m_ids;
};

// A list of rows (a marked list, a pop-up's list): its current row holds the focus while it has the
// focus, so the list itself then claims none: one focused object.
class RowListAccessible : public QAccessibleWidget {
public:
    explicit RowListAccessible(QListView* list)
        : QAccessibleWidget(list, QAccessible::List)
        , m_rows(ListRows::of(list))
    {
    }

    QListView* list() const { return static_cast<QListView*>(widget()); }
    int rows() const { return list()->model() ? list()->model()->rowCount(list()->rootIndex()) : 0; }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (list()->currentIndex().isValid())
            s.focused = false;
        return s;
    }
    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = list()->currentIndex();
        if (list()->hasFocus() && current.isValid() && current.parent() == list()->rootIndex())
            return child(current.row());
        return QAccessibleWidget::focusChild();
    }
    int childCount() const override { return rows(); }
    QAccessibleInterface* child(int index) const override
    {
        return index < 0 || index >= rows() || !m_rows ? nullptr : m_rows->at(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const int index = m_rows ? m_rows->indexOf(child) : -1;
        return index < rows() ? index : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QModelIndex row = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return row.isValid() ? child(row.row()) : nullptr;
    }

private:
    QPointer<ListRows> m_rows;
};

// A menu's title in a window's menu bar. Qt's own says it holds the focus while its menu is open
// and an item of that menu holds it too: the title holds it only while no item of its menu does.
// The bar it stands in is looked up when asked (the one that has it highlighted, else a shown one),
// so that a bar closed with its window leaves no title without a parent.
class MenuTitleAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit MenuTitleAccessible(QAction* title)
        : m_title(title)
    {
    }

    static QMenuBar* barOf(const QAction* title)
    {
        QMenuBar* found = nullptr;
        for (QObject* holder : title->associatedObjects()) {
            auto* bar = qobject_cast<QMenuBar*>(holder);
            if (!bar)
                continue;
            if (bar->activeAction() == title)
                return bar;
            if (!found || (bar->isVisible() && !found->isVisible()))
                found = bar;
        }
        return found;
    }
    QMenuBar* bar() const { return m_title ? barOf(m_title) : nullptr; }

    bool isValid() const override { return bar() != nullptr; }
    QObject* object() const override { return m_title; }
    QWindow* window() const override { return isValid() ? bar()->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(bar()); }
    int childCount() const override { return isValid() && m_title->menu() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && childCount() ? QAccessible::queryAccessibleInterface(m_title->menu()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && childCount() && child->object() == m_title->menu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return QString();
        // The mnemonic's keys (Alt and the marked letter) as Qt's own titles give them.
        if (t == QAccessible::Accelerator)
            return QKeySequence::mnemonic(m_title->text()).toString(QKeySequence::NativeText);
        if (t != QAccessible::Name)
            return QString();
        return withoutMarks(m_title->text());
    }
    QRect rect() const override
    {
        QMenuBar* holder = bar();
        if (!holder)
            return QRect();
        const QRect at = holder->actionGeometry(m_title);
        return QRect(holder->mapToGlobal(at.topLeft()), at.size());
    }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        QMenuBar* holder = bar();
        if (!holder) {
            s.invalid = true;
            return s;
        }
        s.invisible = !holder->isVisible() || !m_title->isVisible();
        s.disabled = !m_title->isEnabled();
        s.hasPopup = m_title->menu() != nullptr;
        s.focused = holder->activeAction() == m_title && !itemHolder();
        return s;
    }
    QAccessibleInterface* focusChild() const override
    {
        QAction* item = itemHolder();
        return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        if (!isValid() || !m_title->isEnabled())
            return {};
        return {m_title->menu() ? showMenuAction() : pressAction()};
    }
    void doAction(const QString& name) override
    {
        if (!actionNames().contains(name))
            return;
        if (name == pressAction()) {
            m_title->trigger();
        } else if (m_title->menu()->isVisible()) {
            m_title->menu()->hide();
        } else {
            // Opened as the keys open it, in its window made active first: the bar holds the keys
            // while the menu is open, and gives them back when it closes.
            QPointer<QAction> title = m_title;
            QPointer<QMenuBar> holder = bar();
            actWhenActive(holder, [title, holder] {
                if (title && holder && !WindowMenuBar::open(holder, title))
                    holder->setActiveAction(title);
            });
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // The highlighted item of the title's open menu, which then holds the focus.
    QAction* itemHolder() const
    {
        const QMenu* menu = m_title ? m_title->menu() : nullptr;
        return menu && menu->isVisible() ? menu->activeAction() : nullptr;
    }

    QPointer<QAction> m_title;
};

// A window's menu bar: its titles as children; while a title is highlighted, that title or the item
// of its open menu holds the focus, so the bar claims none.
class MenuBarAccessible : public QAccessibleWidget {
public:
    explicit MenuBarAccessible(QMenuBar* bar)
        : QAccessibleWidget(bar, QAccessible::MenuBar)
    {
    }

    QMenuBar* bar() const { return static_cast<QMenuBar*>(widget()); }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (bar()->activeAction())
            s.focused = false;
        return s;
    }
    QAccessibleInterface* focusChild() const override
    {
        return bar()->activeAction() ? QAccessible::queryAccessibleInterface(bar()->activeAction()) : QAccessibleWidget::focusChild();
    }
    int childCount() const override { return int(bar()->actions().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QAction*> titles = bar()->actions();
        return index < 0 || index >= titles.size() ? nullptr : QAccessible::queryAccessibleInterface(titles.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child ? int(bar()->actions().indexOf(qobject_cast<QAction*>(child->object()))) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAction* title = bar()->actionAt(bar()->mapFromGlobal(QPoint(x, y)));
        return title ? QAccessible::queryAccessibleInterface(title) : nullptr;
    }
};

// The menu an item stands in: the shown one that has it, else the first.
QMenu* menuOf(const QAction* item)
{
    QMenu* found = nullptr;
    for (QObject* holder : item->associatedObjects()) {
        auto* menu = qobject_cast<QMenu*>(holder);
        if (menu && menu->isVisible())
            return menu;
        if (menu && !found)
            found = menu;
    }
    return found;
}

// An item of a menu, read as Qt's own reads it (its text without the marks, its shortcut or
// mnemonic, pressed or opened); it holds the focus while its open menu has it highlighted and no
// item of a menu it opens holds it.
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit MenuItemAccessible(QAction* item)
        : m_item(item)
    {
    }

    QMenu* menu() const { return m_item ? menuOf(m_item) : nullptr; }

    bool isValid() const override { return menu() != nullptr; }
    QObject* object() const override { return m_item; }
    QWindow* window() const override { return isValid() ? menu()->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(menu()); }
    int childCount() const override { return isValid() && m_item->menu() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && childCount() ? QAccessible::queryAccessibleInterface(m_item->menu()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && childCount() && child->object() == m_item->menu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return QString();
        if (t == QAccessible::Name)
            return withoutMarks(m_item->text());
        if (t == QAccessible::Accelerator) {
            const QKeySequence keys = m_item->shortcut().isEmpty() ? QKeySequence::mnemonic(m_item->text()) : m_item->shortcut();
            return keys.toString(QKeySequence::NativeText);
        }
        return QString();
    }
    QRect rect() const override
    {
        QMenu* holder = menu();
        if (!holder)
            return QRect();
        const QRect at = holder->actionGeometry(m_item);
        return QRect(holder->mapToGlobal(at.topLeft()), at.size());
    }
    QAccessible::Role role() const override
    {
        return m_item && m_item->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        QMenu* holder = menu();
        if (!holder) {
            s.invalid = true;
            return s;
        }
        s.invisible = !holder->isVisible() || !m_item->isVisible();
        s.disabled = m_item->isSeparator() || !m_item->isEnabled();
        s.checkable = m_item->isCheckable();
        s.checked = m_item->isChecked();
        s.hasPopup = m_item->menu() != nullptr;
        s.focused = holder->isVisible() && holder->activeAction() == m_item && !openItem();
        return s;
    }
    QAccessibleInterface* focusChild() const override
    {
        QAction* item = openItem();
        return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        if (!isValid() || m_item->isSeparator() || !m_item->isEnabled())
            return {};
        return {m_item->menu() ? showMenuAction() : pressAction()};
    }
    void doAction(const QString& name) override
    {
        if (!actionNames().contains(name))
            return;
        if (name == pressAction())
            m_item->trigger();
        else if (m_item->menu()->isVisible())
            m_item->menu()->hide();
        else
            menu()->setActiveAction(m_item);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // The highlighted item of the menu this item opens, while it is open.
    QAction* openItem() const
    {
        const QMenu* sub = m_item ? m_item->menu() : nullptr;
        return sub && sub->isVisible() ? sub->activeAction() : nullptr;
    }

    QPointer<QAction> m_item;
};

// A menu: named by its title, and while one of its items is highlighted, that item holds the focus
// and the menu claims none (Qt's own says both have it).
class MenuAccessible : public QAccessibleWidget {
public:
    explicit MenuAccessible(QMenu* menu)
        : QAccessibleWidget(menu, QAccessible::PopupMenu)
    {
    }

    QMenu* menu() const { return static_cast<QMenu*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        const QString own = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && own.isEmpty())
            return withoutMarks(menu()->title());
        return own;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (menu()->activeAction())
            s.focused = false;
        return s;
    }
    QAccessibleInterface* focusChild() const override
    {
        QAction* item = menu()->activeAction();
        return item ? QAccessible::queryAccessibleInterface(item) : QAccessibleWidget::focusChild();
    }
    QAccessibleInterface* parent() const override
    {
        // Under the title or item that opens it.
        QAction* opener = menu()->menuAction();
        for (QObject* holder : opener->associatedObjects())
            if (qobject_cast<QMenu*>(holder) || qobject_cast<QMenuBar*>(holder))
                return QAccessible::queryAccessibleInterface(opener);
        return QAccessibleWidget::parent();
    }
    int childCount() const override { return int(menu()->actions().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QAction*> items = menu()->actions();
        return index < 0 || index >= items.size() ? nullptr : QAccessible::queryAccessibleInterface(items.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child ? int(menu()->actions().indexOf(qobject_cast<QAction*>(child->object()))) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAction* item = menu()->actionAt(menu()->mapFromGlobal(QPoint(x, y)));
        return item && !item->isSeparator() ? QAccessible::queryAccessibleInterface(item) : nullptr;
    }
};

// A part that hands its focus to the control it belongs to (a text area's viewport): the control is
// the one focused object, though Qt says both have the focus.
class HandsOnFocusAccessible : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focused = false;
        return s;
    }
    QAccessibleInterface* focusChild() const override
    {
        QWidget* proxy = widget()->focusProxy();
        return proxy && widget()->hasFocus() ? QAccessible::queryAccessibleInterface(proxy) : QAccessibleWidget::focusChild();
    }
};

// The two lines of a notice, kept beside its window; guarded, as a reader may ask while the window
// takes its lines down.
class NoticeLines : public QObject {
public:
    NoticeLines(QWidget* window, QLabel* title, QLabel* message)
        : QObject(window)
        , title(title)
        , message(message)
    {
        setObjectName(QLatin1String(kName));
    }

    static const NoticeLines* of(const QWidget* window)
    {
        return static_cast<const NoticeLines*>(window->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly));
    }

    static constexpr const char* kName = "restoloNoticeLines";
    QPointer<QLabel> title;
    QPointer<QLabel> message;
};

// A window of ours: a frame, or a dialog where it is one, instead of the role-less panel Qt makes of
// a plain widget; a notice marked as such is a notification that reads its title and message.
class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget* window)
        : QAccessibleWidget(window, QAccessible::Window)
    {
    }

    QAccessible::Role role() const override
    {
        if (NoticeLines::of(widget()))
            return QAccessible::Notification;
        const Qt::WindowType type = widget()->windowType();
        return type == Qt::Dialog || type == Qt::Sheet ? QAccessible::Dialog : QAccessible::Window;
    }

    QString text(QAccessible::Text t) const override
    {
        if (const NoticeLines* lines = NoticeLines::of(widget())) {
            if (t == QAccessible::Name && widget()->accessibleName().isEmpty() && lines->title)
                return lines->title->text();
            if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty() && lines->message)
                return lines->message->text();
        }
        return QAccessibleWidget::text(t);
    }
};

// The pop-up a list drops down from, of either kind: a pop-up of Qt's for its list view, a drawn
// pop-up for its menu.
QWidget* popUpOfList(const QWidget* list)
{
    if (auto* view = qobject_cast<const QAbstractItemView*>(list))
        return popUpOf(view);
    auto* pill = qobject_cast<PillButton*>(list->parentWidget());
    return pill && pill->hasMenu() && pill->menu() == list ? pill : nullptr;
}

// A pop-up's open list, whichever kind: it stands under its pop-up, not as a window of its own, and
// goes by the pop-up's name, so that a reader says where the entries are from.
template <class List>
class InPopUp : public List {
public:
    using List::List;

    QAccessibleInterface* parent() const override
    {
        if (QWidget* popUp = popUpOfList(this->widget()))
            return QAccessible::queryAccessibleInterface(popUp);
        return List::parent();
    }
    QString text(QAccessible::Text t) const override
    {
        const QString own = List::text(t);
        QWidget* popUp = t == QAccessible::Name && own.isEmpty() ? popUpOfList(this->widget()) : nullptr;
        return popUp ? QAccessible::queryAccessibleInterface(popUp)->text(QAccessible::Name) : own;
    }
};

const char* const kRowsFocusWithList = "restoloRowsFocusWithList";

// A listening tool may have met a control before it was marked: forget that plain one, so that the
// next look finds the marked kind.
void forgetMet(QWidget* control)
{
    if (!QAccessible::isActive())
        return;
    if (QAccessibleInterface* met = QAccessible::queryAccessibleInterface(control))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(met));
}

bool isOrdinaryWindow(const QWidget* widget)
{
    if (!widget->isWindow())
        return false;
    switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        return true;
    default:
        return false;  // pop-ups, tool tips and splash screens keep Qt's own
    }
}

// A control with Qt's own interface (a check box, a field, a push button, a progress bar): read and
// worked as Qt's interface has it, but a reader's focus request goes by the rule every control of ours
// keeps. Qt's interface is made by the factories below ours and kept in Qt's table beside this one,
// which lets it go with itself; it is looked up by its id, as the table may have let it go first.
class QtControlAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit QtControlAccessible(QAccessibleInterface* qts)
        : m_qts(QAccessible::uniqueId(qts))
    {
    }
    ~QtControlAccessible() override
    {
        if (qts())
            QAccessible::deleteAccessibleInterface(m_qts);
    }

    bool isValid() const override { return qts() && qts()->isValid(); }
    QObject* object() const override { return qts() ? qts()->object() : nullptr; }
    QWindow* window() const override { return qts() ? qts()->window() : nullptr; }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        return qts() ? qts()->relations(match) : QList<QPair<QAccessibleInterface*, QAccessible::Relation>>();
    }
    QAccessibleInterface* focusChild() const override { return qts() ? qts()->focusChild() : nullptr; }
    QAccessibleInterface* childAt(int x, int y) const override { return qts() ? qts()->childAt(x, y) : nullptr; }
    QAccessibleInterface* parent() const override { return qts() ? qts()->parent() : nullptr; }
    QAccessibleInterface* child(int index) const override { return qts() ? qts()->child(index) : nullptr; }
    int childCount() const override { return qts() ? qts()->childCount() : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override { return qts() ? qts()->indexOfChild(child) : -1; }
    QString text(QAccessible::Text t) const override { return qts() ? qts()->text(t) : QString(); }
    void setText(QAccessible::Text t, const QString& text) override
    {
        if (qts())
            qts()->setText(t, text);
    }
    QRect rect() const override { return qts() ? qts()->rect() : QRect(); }
    QAccessible::Role role() const override { return qts() ? qts()->role() : QAccessible::NoRole; }
    QAccessible::State state() const override
    {
        if (qts())
            return qts()->state();
        QAccessible::State gone;
        gone.invalid = true;
        return gone;
    }
    QColor foregroundColor() const override { return qts() ? qts()->foregroundColor() : QColor(); }
    QColor backgroundColor() const override { return qts() ? qts()->backgroundColor() : QColor(); }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (!qts())
            return nullptr;
        if (type == QAccessible::ActionInterface)
            return actions() ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
        return qts()->interface_cast(type);
    }

    QStringList actionNames() const override { return actions() ? actions()->actionNames() : QStringList(); }
    QString localizedActionName(const QString& name) const override
    {
        return actions() ? actions()->localizedActionName(name) : QString();
    }
    QString localizedActionDescription(const QString& name) const override
    {
        return actions() ? actions()->localizedActionDescription(name) : QString();
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        return actions() ? actions()->keyBindingsForAction(name) : QStringList();
    }
    void doAction(const QString& name) override
    {
        if (!actions())
            return;
        if (name == setFocusAction() && object() && object()->isWidgetType())
            focusWhenActive(static_cast<QWidget*>(object()));
        else
            actions()->doAction(name);
    }

private:
    QAccessibleInterface* qts() const { return QAccessible::accessibleInterface(m_qts); }
    QAccessibleActionInterface* actions() const { return qts() ? qts()->actionInterface() : nullptr; }

    QAccessible::Id m_qts;
};

// The interface of ours for an object met under that class name, if we have one.
QAccessibleInterface* ownInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String("QAction")) {
        auto* action = static_cast<QAction*>(object);
        if (MenuTitleAccessible::barOf(action))
            return new MenuTitleAccessible(action);
        return menuOf(action) ? new MenuItemAccessible(action) : nullptr;
    }
    if (!object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("QMenuBar"))
        return new MenuBarAccessible(static_cast<QMenuBar*>(object));
    if (className == QLatin1String("QMenu"))
        return new InPopUp<MenuAccessible>(static_cast<QMenu*>(object));
    // Asked last for the plain widget base: a class of Qt's with its own interface (a dialog, a
    // menu) has been answered before.
    if (className == QLatin1String("QWidget") && isOrdinaryWindow(static_cast<QWidget*>(object)))
        return new WindowAccessible(static_cast<QWidget*>(object));
    if (className == QLatin1String("QWidget") || className == QLatin1String("QDialogButtonBox")) {
        // A message box's buttons hand the focus on to the button that has it.
        auto* part = static_cast<QWidget*>(object);
        const QAccessible::Role role = className == QLatin1String("QWidget") ? QAccessible::Client : QAccessible::Grouping;
        if (!part->isWindow() && part->focusProxy() && part->focusProxy() != part)
            return new TakesFocus<HandsOnFocusAccessible>(part, role);
    }
    if (className == QLatin1String("QListWidget") && object->property(kRowsFocusWithList).toBool())
        return new TakesFocus<RowListAccessible>(static_cast<QListWidget*>(object));
    if (className == QLatin1String("QListView") && popUpOf(static_cast<QListView*>(object)))
        return new InPopUp<RowListAccessible>(static_cast<QListView*>(object));
    if (className == QLatin1String("QPlainTextEdit"))
        return new TakesFocus<TextAreaAccessible<QPlainTextEdit>>(static_cast<QPlainTextEdit*>(object));
    if (className == QLatin1String("QTextEdit"))
        return new TakesFocus<TextAreaAccessible<QTextEdit>>(static_cast<QTextEdit*>(object));
    if (className == QLatin1String("PlainLabel"))
        return new TakesFocus<LabelAccessible>(static_cast<QLabel*>(object));
    if (className == QLatin1String("QComboBox"))
        return new TakesFocus<ComboBoxAccessible>(static_cast<QComboBox*>(object));
    if (className == QLatin1String("GradiantCanvas"))
        return new TakesFocus<GradiantCanvasAccessible>(static_cast<GradiantCanvas*>(object));
    if (className == QLatin1String("AutoButton"))
        return new TakesFocus<AutoButtonAccessible>(static_cast<AutoButton*>(object));
    if (className == QLatin1String("PillButton"))
        return new TakesFocus<PillButtonAccessible>(static_cast<PillButton*>(object));
    if (className == QLatin1String("LinkLabel"))
        return new TakesFocus<LinkLabelAccessible>(static_cast<LinkLabel*>(object));
    if (className == QLatin1String("QToolButton") && object->property("restoloPageButton").toBool())
        return new TakesFocus<PageButtonAccessible>(static_cast<QToolButton*>(object));
    return nullptr;
}

// The one being asked of the factories below ours (Qt's own), while it is.
const QObject* g_askingOthersFor = nullptr;

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    if (!object)
        return nullptr;
    if (QAccessibleInterface* own = ownInterface(className, object))
        return own;
    // Asked first with the object's own class: a control that takes the focus and has no interface of
    // ours further up gets Qt's own, under the rule for a reader's requests.
    if (object == g_askingOthersFor || !object->isWidgetType() || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (widget->isWindow() || widget->focusPolicy() == Qt::NoFocus)
        return nullptr;
    for (const QMetaObject* base = object->metaObject()->superClass(); base; base = base->superClass())
        if (QAccessibleInterface* own = ownInterface(QLatin1String(base->className()), object))
            return own;
    g_askingOthersFor = object;
    QAccessibleInterface* others = QAccessible::queryAccessibleInterface(object);
    g_askingOthersFor = nullptr;
    return others ? new QtControlAccessible(others) : nullptr;
}

// Qt's own context menus (of text fields) write an entry's shortcut into its text after a tab, and a
// reader would say "Undo Ctrl+Z" as its name: the shortcut becomes the entry's own, where readers
// find it as its key binding, and the menu still shows it beside the text.
class MenuShortcuts : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu)
            return false;
        for (QAction* entry : menu->actions()) {
            const qsizetype tab = entry->text().indexOf(QLatin1Char('\t'));
            if (tab < 0 || !entry->shortcut().isEmpty())
                continue;
            const QString keys = entry->text().mid(tab + 1);
            entry->setText(entry->text().left(tab));
            // Only while the menu itself has the keys: the field keeps its own.
            entry->setShortcutContext(Qt::WidgetShortcut);
            entry->setShortcut(QKeySequence(keys, QKeySequence::NativeText));
        }
        return false;
    }
};

// A control that takes the focus for no key, click or window of its own while a menu holds the keys
// has been asked for it by a reader (a focus request; the keys and the menus' own moves give other
// reasons): the reader has left the menu, as a click elsewhere leaves it. The menus close (pop-up lists
// too), handing the focus back to no one: the control asked for holds it alone, and has the keys.
class FocusLeavesMenus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(event)->reason() == Qt::OtherFocusReason
            && watched->isWidgetType() && static_cast<QWidget*>(watched)->window()->windowType() != Qt::Popup)
            closeMenus();
        return false;
    }

private:
    // A hidden pop-up leaves Qt's list of open ones; a menu bar lets the keys go as its menu hides.
    static void closeMenus()
    {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->hide();
    }
};

} // namespace

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
    g_platformUpdate = QAccessible::installUpdateHandler(followFocus);
    QCoreApplication::instance()->installEventFilter(new MenuShortcuts(QCoreApplication::instance()));
    QCoreApplication::instance()->installEventFilter(new FocusLeavesMenus(QCoreApplication::instance()));
}

void actWhenActive(QWidget* control, std::function<void()> action)
{
    if (!takesRequests(control))
        return;
    QWidget* window = control->window();
    if (window->isActiveWindow()) {
        action();
        return;
    }
    new WhenActive(control, std::move(action));
    window->raise();
    window->activateWindow();
}

void focusWhenActive(QWidget* control)
{
    QPointer<QWidget> guard = control;
    actWhenActive(control, [guard] {
        if (guard)
            guard->setFocus(Qt::OtherFocusReason);
    });
}

void rowChanged(QAccessibleInterface* row, bool added)
{
    QAccessibleInterface* list = row ? row->parent() : nullptr;
    if (!list || !QAccessible::isActive())
        return;
    if (ReaderEvents::childrenChanged(list, row, list->indexOfChild(row), added))
        return;
    QAccessibleEvent event(row, added ? QAccessible::ObjectCreated : QAccessible::ObjectDestroyed);
    QAccessible::updateAccessibility(&event);
}

void valueChanged(QWidget* control, const QString& before, const QString& now)
{
    if (!QAccessible::isActive() || before == now)
        return;
    QAccessibleValueChangeEvent value(control, now);
    QAccessible::updateAccessibility(&value);
    QAccessibleTextUpdateEvent text(control, 0, before, now);
    QAccessible::updateAccessibility(&text);
}

void tabChosen(QWidget* bar, int before, int now)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(bar);
    if (!list)
        return;
    QAccessible::State changed;
    changed.selected = true;
    changed.checked = true;
    changed.focused = bar->hasFocus();
    for (int tab : {before, now}) {
        if (QAccessibleInterface* node = list->child(tab)) {
            QAccessibleStateChangeEvent event(node, changed);
            QAccessible::updateAccessibility(&event);
            // The bus reports one changed state per event (checked): each tab also says its selected
            // state, so that the tab left behind is heard leaving it.
            QAccessibleEvent selection(node, QAccessible::Selection);
            QAccessible::updateAccessibility(&selection);
        }
    }
    QAccessibleInterface* chosen = list->child(now);
    if (!chosen)
        return;
    // With the keys on the bar, the reader follows the choice as it follows the focus.
    if (bar->hasFocus()) {
        QAccessibleEvent focus(chosen, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void markRowList(QListWidget* list)
{
    list->setProperty(kRowsFocusWithList, true);
    ListRows::of(list);
    forgetMet(list);
}

void markPageButton(QWidget* button)
{
    button->setProperty("restoloPageButton", true);
    // The toolbar made the button, and a listening tool may have met it already.
    forgetMet(button);
    // The page chosen and the page left, however (Space, a click, a reader's press), are announced
    // as selected and no longer selected; Qt announces only the checked state.
    if (auto* toggle = qobject_cast<QAbstractButton*>(button)) {
        QObject::connect(toggle, &QAbstractButton::toggled, toggle, [toggle](bool chosen) {
            if (!QAccessible::isActive())
                return;
            QAccessibleEvent selection(toggle, chosen ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
            QAccessible::updateAccessibility(&selection);
        });
    }
}

void nameChanged(QWidget* control)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(control, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void markNotice(QWidget* window, QLabel* title, QLabel* message)
{
    new NoticeLines(window, title, message);
}

void noticeChanged(QWidget* window)
{
    if (!QAccessible::isActive())
        return;
    for (QAccessible::Event change : {QAccessible::NameChanged, QAccessible::DescriptionChanged}) {
        QAccessibleEvent event(window, change);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace AccessibleControls

#pragma once
#include <functional>

class QAccessibleInterface;
class QLabel;
class QListWidget;
class QString;
class QWidget;

// Accessible interfaces for the controls that draw themselves (tab bar and gradient button, picture
// buttons, pill buttons), so that screen readers and the accessibility bus can name them and press
// them as they do Qt's own widgets; for our windows, which readers announce as frames (or dialogs)
// by their titles; for Qt's pop-ups, named by their labels rather than by their values; and around
// Qt's own controls that take the focus, so that a reader's requests go by one rule everywhere.
namespace AccessibleControls {

// Marks a tool button that picks a page: assistive tools see a page tab whose press clicks it.
void markPageButton(QWidget* button);
// Marks a list whose rows readers should meet as plain list items, its current row focused only while
// the list has the focus.
void markRowList(QListWidget* list);

// Runs a reader's request on a control (a focus request, a menu or pop-up to open) in the control's
// window made active first: at once where it is active, else once it has become so; dropped, changing
// nothing, if it does not become active in time, or if the control is not shown (on a page of its
// window that is not) or is off. The one rule for every control, ours and Qt's.
void actWhenActive(QWidget* control, std::function<void()> action);
// A reader's focus request on a control, by that rule.
void focusWhenActive(QWidget* control);
// Tells listening readers that a row came to its list, or is about to go from it, by its index there.
void rowChanged(QAccessibleInterface* row, bool added);

// Installs the interface factory once; every drawn control and every window calls it when it is made.
void install();
// Tells listening assistive tools that a control's name (its caption) changed.
void nameChanged(QWidget* control);
// Tells them that a pop-up's value (its shown entry) changed.
void valueChanged(QWidget* control, const QString& before, const QString& now);
// Tells them that a drawn tab bar's choice moved from one tab to another (0-based).
void tabChosen(QWidget* bar, int before, int now);

// Marks a window that comes up without taking the focus as a notice: readers announce it as a
// notification, its title line as its name and its message line as its description.
void markNotice(QWidget* window, QLabel* title, QLabel* message);
// Tells listening assistive tools that the notice's lines changed.
void noticeChanged(QWidget* window);

} // namespace AccessibleControls

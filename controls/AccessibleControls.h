#pragma once

class QWidget;

// Accessible interfaces for the controls that draw themselves (tab bar and gradient button, picture
// buttons, pill buttons), so that screen readers and the accessibility bus can name them and press
// them as they do Qt's own widgets.
namespace AccessibleControls {

// Marks a tool button that picks a page: assistive tools see a page tab whose press clicks it.
void markPageButton(QWidget* button);

// Installs the interface factory once; every drawn control calls it when it is made.
void install();
// Tells listening assistive tools that a control's name (its caption) changed.
void nameChanged(QWidget* control);

} // namespace AccessibleControls

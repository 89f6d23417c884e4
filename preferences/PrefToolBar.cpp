/*
 * Builds the preferences toolbar as a fixed row of checkable page items, icon above caption, plus
 * separators and spacers. The constructor adds a checked first toggle, a separator action and a
 * second toggle; appendToggle and appendSpace let callers add more later. Every toggle joins the
 * one exclusive group made in the constructor. paintEvent draws the base toolbar, then a line
 * along its bottom edge.
 */
#include "preferences/PrefToolBar.h"
#include "platform/Picture.h"
#include "controls/AccessibleControls.h"
#include "core/AppLang.h"
#include "core/Pictures.h"

#include <QAction>
#include <QActionGroup>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

PrefToolBar::PrefToolBar(QWidget* parent)
    : QToolBar(parent)
{
    setObjectName(QStringLiteral("PrefToolBar1"));
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(32, 32));
    AccessibleControls::install();
    // One page at a time: choosing an item releases the others.
    m_toggles = new QActionGroup(this);
    m_toggles->setExclusive(true);

    ToolItem1 = appendToggle(QStringLiteral("ToolItem1"), AppLang::toolbar_generel(), iconOf(general()));
    // Starts as the chosen item; checking any later toggle in the group clears it.
    ToolItem1->setChecked(true);

    // Added to the toolbar only, not the group, so it never counts as a page item.
    ToolItem2 = new QAction(QStringLiteral("Separator"), this);
    ToolItem2->setObjectName(QStringLiteral("ToolItem2"));
    ToolItem2->setSeparator(true);
    addAction(ToolItem2);

    ToolItem3 = appendToggle(QStringLiteral("ToolItem3"), AppLang::toolbar_templates(), iconOf(templates1()));
}

QIcon PrefToolBar::iconOf(Picture* picture)
{
    // A null picture yields an empty icon, leaving the item with its caption alone.
    return picture ? picture->toIcon() : QIcon();
}

QAction* PrefToolBar::appendToggle(const QString& name, const QString& caption, const QIcon& icon)
{
    auto* item = new QAction(icon, caption, this);
    item->setObjectName(name);
    item->setCheckable(true);
    m_toggles->addAction(item);
    addAction(item);
    // widgetForAction finds the button only after addAction; when it answers null, the button
    // keeps Qt's defaults.
    if (QWidget* button = widgetForAction(item)) {
        button->setObjectName(name);
        AccessibleControls::markPageButton(button);
        // Reached with Tab like every control, not only by the mouse.
        button->setFocusPolicy(Qt::TabFocus);
    }
    return item;
}

void PrefToolBar::appendSpace()
{
    auto* space = new QWidget(this);
    space->setFixedWidth(12);
    space->setAttribute(Qt::WA_TransparentForMouseEvents);
    addWidget(space);
}

void PrefToolBar::paintEvent(QPaintEvent* event)
{
    // The base toolbar paints first, so the line lands on top of it.
    QToolBar::paintEvent(event);
    // A hairline between the toolbar and the page below it, as the window's own toolbar area has.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // height() - 1 is the last pixel row inside the widget; a line at height() would be clipped
    // away.
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

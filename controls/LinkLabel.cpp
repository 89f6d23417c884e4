#include "controls/LinkLabel.h"
#include "controls/AccessibleControls.h"
#include "controls/PinnedColours.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

LinkLabel::LinkLabel(QWidget* parent)
    : PlainLabel(parent)
{
    AccessibleControls::install();
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    takeLinkColour();
}

void LinkLabel::press()
{
    Q_EMIT MouseDown();
}

void LinkLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        press();
    QLabel::mousePressEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        press();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

void LinkLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = contentsRect();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
}

bool LinkLabel::event(QEvent* event)
{
    const bool taken = QLabel::event(event);
    // A theme switch brings a new link colour, a new parent a new background; setting ours raises a
    // palette change again.
    const QEvent::Type type = event->type();
    if ((type == QEvent::PaletteChange || type == QEvent::ApplicationPaletteChange || type == QEvent::ParentChange)
        && !m_colouring)
        takeLinkColour();
    return taken;
}

void LinkLabel::takeLinkColour()
{
    m_colouring = true;
    // Only the text colour is ours; every other colour keeps following the theme. Some dark themes
    // bring a link colour too dark for their own window colour: it is lightened until it reads.
    const QPalette theme = QGuiApplication::palette();
    const QPalette around = parentWidget() ? parentWidget()->palette() : theme;
    QPalette colours;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setColor(group, QPalette::WindowText,
                         PinnedColours::readableOn(theme.color(group, QPalette::Link), around.color(group, QPalette::Window)));
    setPalette(colours);
    m_colouring = false;
}

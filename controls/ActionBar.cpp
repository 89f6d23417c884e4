/*
 * Draws the strip of add and remove buttons that sits under a list and continues its frame. Each
 * button is made hidden; the owner shows the ones it wants, which re-places the shown ones side by
 * side from the left and repaints the dividers. Clicks are forwarded as AddButtonPressed and
 * RemoveButtonPressed. The plus and minus icons take their colours from the palette, so they are
 * rebuilt on each palette or style change.
 */
#include "controls/ActionBar.h"

#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace {
constexpr int kButtonWidth = 26;
constexpr int kGlyph = 16;

// The plus and minus are drawn, not typed, so that they look the same in every font.
QPixmap glyph(bool plus, const QColor& colour, qreal ratio)
{
    // The pixmap has kGlyph times the ratio in device pixels but is 16 by 16 logical pixels, so it
    // stays sharp on scaled screens. With antialiasing off, the bars have hard edges. The
    // horizontal bar covers x 4 to 12 and y 7 to 8; the vertical bar covers x 7 to 8 and y 4 to
    // 12.
    QPixmap pixmap(QSize(kGlyph, kGlyph) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int arm = 4;
    const int mid = kGlyph / 2;
    painter.fillRect(QRect(mid - arm, mid - 1, 2 * arm + 1, 2), colour);
    if (plus)
        painter.fillRect(QRect(mid - 1, mid - arm, 2, 2 * arm + 1), colour);
    return pixmap;
}
} // namespace

ActionBar::ActionBar(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    m_add = makeButton(true);
    m_remove = makeButton(false);
    m_add->setAccessibleName(tr("Add"));
    m_remove->setAccessibleName(tr("Remove"));
    connect(m_add, &QToolButton::clicked, this, &ActionBar::AddButtonPressed);
    connect(m_remove, &QToolButton::clicked, this, &ActionBar::RemoveButtonPressed);
    refreshIcons();
}

QToolButton* ActionBar::makeButton(bool plus)
{
    auto* button = new QToolButton(this);
    button->setObjectName(plus ? QStringLiteral("addButton") : QStringLiteral("removeButton"));
    button->setAutoRaise(true);
    // Tab focus only: the keyboard can reach each button, but a mouse click does not take the
    // focus from the list.
    button->setFocusPolicy(Qt::TabFocus);
    button->setIconSize(QSize(kGlyph, kGlyph));
    button->hide();
    return button;
}

void ActionBar::setHasAddButton(bool on)
{
    m_hasAddButton = on;
    m_add->setVisible(on);
    // Re-placing closes the gap, so a lone remove button moves to x = 1.
    placeButtons();
    update();
}

void ActionBar::setHasRemovebutton(bool on)
{
    m_hasRemovebutton = on;
    m_remove->setVisible(on);
    placeButtons();
    update();
}

bool ActionBar::removeButtonEnabled() const
{
    return m_remove->isEnabled();
}

void ActionBar::setRemoveButtonEnabled(bool enabled)
{
    m_remove->setEnabled(enabled);
}

QSize ActionBar::sizeHint() const
{
    return QSize(2 * kButtonWidth + 2, 22);
}

void ActionBar::placeButtons()
{
    int x = 1;
    // isHidden reflects only an explicit hide, so this works before the bar itself is shown.
    // Starting at x = 1 leaves the left frame line clear. Each step of 27 leaves one pixel for a
    // divider: add spans 1 to 26, its divider is at 27, and remove starts at 28. Height minus one
    // keeps the bottom line clear.
    for (QToolButton* button : {m_add, m_remove}) {
        if (button->isHidden())
            continue;
        button->setGeometry(x, 0, kButtonWidth, height() - 1);
        x += kButtonWidth + 1;
    }
}

void ActionBar::resizeEvent(QResizeEvent*)
{
    placeButtons();
}

void ActionBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refreshIcons();
    QWidget::changeEvent(event);
}

void ActionBar::refreshIcons()
{
    // A greyed disabled remove button comes from the Disabled-mode pixmap added here, drawn in the
    // palette's disabled button text colour.
    const qreal ratio = devicePixelRatioF();
    const QColor normal = palette().color(QPalette::Active, QPalette::ButtonText);
    const QColor disabled = palette().color(QPalette::Disabled, QPalette::ButtonText);
    for (bool plus : {true, false}) {
        QIcon icon;
        icon.addPixmap(glyph(plus, normal, ratio), QIcon::Normal);
        icon.addPixmap(glyph(plus, disabled, ratio), QIcon::Disabled);
        (plus ? m_add : m_remove)->setIcon(icon);
    }
}

void ActionBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Shrinking by one puts the frame lines on the last pixel column and row, not just past them.
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    QLinearGradient shade(0, 0, 0, height());
    const QColor base = palette().color(QPalette::Button);
    shade.setColorAt(0, base.lighter(106));
    shade.setColorAt(1, base.darker(104));
    painter.fillRect(rect(), shade);

    // No top edge: the bar hangs under a framed list whose bottom edge it shares.
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(frame.bottomLeft(), frame.bottomRight());
    painter.drawLine(frame.topLeft(), frame.bottomLeft());
    painter.drawLine(frame.topRight(), frame.bottomRight());
    // A divider after each shown button.
    for (QToolButton* button : {m_add, m_remove}) {
        if (!button->isHidden())
            painter.drawLine(button->geometry().right() + 1, 0, button->geometry().right() + 1, height() - 1);
    }
}

#include "controls/PillButton.h"
#include "controls/AccessibleControls.h"
#include "controls/KeyboardAccess.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {
constexpr int kTextSize = 11;
constexpr int kArrowRoom = 18;

QFont pillFont(const QWidget* widget)
{
    QFont f = widget->font();
    f.setPixelSize(kTextSize);
    return f;
}
} // namespace

PillButton::PillButton(QWidget* parent)
    : QWidget(parent)
    , m_menu(new QMenu(this))
{
    AccessibleControls::install();
    // Reached with Tab and worked from the keyboard, as every control that takes a click.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    connect(m_menu, &QMenu::triggered, this, [this](QAction* action) {
        Q_EMIT MenuAction(action->text(), action->data());
    });
}

PillButton::~PillButton() = default;

void PillButton::setHasMenu(bool on)
{
    m_hasMenu = on;
    update();
}

void PillButton::setCaption(const QString& caption)
{
    const QString before = m_caption;
    m_caption = caption;
    update();
    // A pop-up's caption is its value; a button's is its name.
    if (m_hasMenu)
        AccessibleControls::valueChanged(this, before.trimmed(), caption.trimmed());
    else
        AccessibleControls::nameChanged(this);
}

void PillButton::press()
{
    if (!isEnabled())
        return;
    if (m_hasMenu)
        popUp();
    else
        Q_EMIT ButtonAction();
}

void PillButton::showMenu()
{
    if (isEnabled() && m_hasMenu)
        popUp();
}

void PillButton::AddRow(const QString& text, const QIcon& picture, const QVariant& tag)
{
    QAction* action = m_menu->addAction(picture, text);
    action->setData(tag);
}

void PillButton::AddDivider()
{
    m_menu->addSeparator();
}

void PillButton::DeleteAllRows()
{
    m_menu->clear();
}

QSize PillButton::sizeHint() const
{
    // The room that paintEvent leaves the caption: the pill's rounded ends and, for a pop-up, its arrows.
    constexpr int height = 19;
    constexpr qreal radius = (height - 1) / 2.0;
    const qreal chrome = 1 + 2 * radius + (m_hasMenu ? kArrowRoom - radius / 2 : 0);
    const QFontMetricsF metrics(pillFont(this));
    return {int(std::ceil(metrics.horizontalAdvance(m_caption) + chrome)), height};
}

void PillButton::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = body.height() / 2.0;
    const bool down = m_pressed && m_pressInside;

    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    if (!isEnabled()) {
        fill.setColorAt(0, QColor(0xf6, 0xf6, 0xf6));
        fill.setColorAt(1, QColor(0xec, 0xec, 0xec));
    } else if (down) {
        fill.setColorAt(0, QColor(0xc8, 0xc8, 0xc8));
        fill.setColorAt(1, QColor(0xdc, 0xdc, 0xdc));
    } else {
        fill.setColorAt(0, QColor(0xff, 0xff, 0xff));
        fill.setColorAt(1, QColor(0xe2, 0xe2, 0xe2));
    }
    g.setBrush(fill);
    g.setPen(QPen(isEnabled() ? QColor(0x9a, 0x9a, 0x9a) : QColor(0xc8, 0xc8, 0xc8), 1));
    g.drawRoundedRect(body, radius, radius);

    const QColor ink = isEnabled() ? QColor(0x22, 0x22, 0x22) : QColor(0xa0, 0xa0, 0xa0);
    QRectF textArea = body.adjusted(radius, 0, -radius, 0);
    if (m_hasMenu) {
        // Up and down chevrons, the sign of a pop-up.
        const qreal cx = body.right() - radius - 3;
        const qreal cy = body.center().y();
        QPainterPath arrows;
        arrows.moveTo(cx - 3, cy - 1.5);
        arrows.lineTo(cx, cy - 4.5);
        arrows.lineTo(cx + 3, cy - 1.5);
        arrows.moveTo(cx - 3, cy + 1.5);
        arrows.lineTo(cx, cy + 4.5);
        arrows.lineTo(cx + 3, cy + 1.5);
        g.setBrush(Qt::NoBrush);
        g.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        g.drawPath(arrows);
        textArea.setRight(textArea.right() - kArrowRoom + radius / 2);
    }
    g.setPen(ink);
    g.setFont(pillFont(this));
    const Qt::Alignment align = m_hasMenu ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter;
    const QString shown = QFontMetrics(pillFont(this)).elidedText(m_caption, Qt::ElideRight, int(textArea.width()));
    g.drawText(textArea, align, shown);
    if (hasFocus())
        KeyboardAccess::drawFocusRing(g, this, QRectF(rect()), radius);
}

void PillButton::popUp()
{
    // The menu opens under the pill, at least as wide as the pill.
    m_menu->setMinimumWidth(width());
    m_menu->popup(mapToGlobal(QPoint(0, height())));
    // Opened with the focus elsewhere (a click, a reader), the list holds it while open, as a pop-up
    // list of Qt's does: the control below is not left saying it has it, and gets it back, heard
    // again, as the list closes.
    if (!hasFocus() && m_menu->isVisible())
        m_menu->setFocus(Qt::PopupFocusReason);
    // The row of the value shown is highlighted, so the arrow keys move on from it, as a standard
    // pop-up's do.
    for (QAction* row : m_menu->actions()) {
        if (!row->isSeparator() && row->isEnabled() && row->text() == m_caption) {
            m_menu->setActiveAction(row);
            break;
        }
    }
}

void PillButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (m_hasMenu) {
        popUp();
        return;
    }
    m_pressed = true;
    m_pressInside = true;
    update();
}

void PillButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    const bool inside = rect().contains(event->position().toPoint());
    if (inside != m_pressInside) {
        m_pressInside = inside;
        update();
    }
}

void PillButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    const bool inside = rect().contains(event->position().toPoint());
    update();
    if (inside)
        Q_EMIT ButtonAction();
}

void PillButton::keyPressEvent(QKeyEvent* event)
{
    if (m_hasMenu && event->key() == Qt::Key_Down) {
        popUp();
        return;
    }
    if (KeyboardAccess::isPressKey(event)) {
        if (m_hasMenu)
            popUp();
        else
            Q_EMIT ButtonAction();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PillButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

/*
 * Paints a backdrop picture, then whatever a subclass adds through Event_Paint, then a focus ring
 * while focused, and turns left-button mouse events into the Event_Mouse calls. The backdrop is
 * composed once into m_drawn and reused until the picture, its Transparent value or the device
 * pixel ratio differs. A left press goes to Event_MouseDown, and only when that returns true do
 * the later drags and the release reach Event_MouseDrag and Event_MouseUp.
 */
#include "controls/Canvas.h"
#include "platform/Picture.h"
#include "controls/KeyboardAccess.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace {
QPoint eventPoint(const QMouseEvent* event)
{
    const QPointF pos = event->position();
    // Flooring, not truncating, keeps a drag just left of or above the control negative: -0.5
    // gives -1, where int() would give 0.
    return {int(std::floor(pos.x())), int(std::floor(pos.y()))};
}
} // namespace

Canvas::Canvas(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void Canvas::setBackdrop(Picture* picture)
{
    m_backdrop = picture;
    // Forgetting the cache makes even the same picture, assigned again, be composed anew.
    m_drawnFrom = nullptr;
    update();
}

bool Canvas::Event_MouseDown(int, int) { return false; }
void Canvas::Event_MouseDrag(int, int) {}
void Canvas::Event_MouseUp(int, int) {}
void Canvas::Event_Paint(QPainter&) {}

void Canvas::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    if (m_backdrop) {
        const qreal ratio = devicePixelRatioF();
        if (m_drawnFrom != m_backdrop || m_drawnTransparent != m_backdrop->Transparent || m_drawnRatio != ratio) {
            m_drawn = m_backdrop->composedAt(ratio);
            m_drawnFrom = m_backdrop;
            m_drawnTransparent = m_backdrop->Transparent;
            m_drawnRatio = ratio;
        }
        g.drawImage(0, 0, m_drawn);
    }
    Event_Paint(g);
    // Only the canvases that take the focus (buttons, tab bars) ever have it.
    if (hasFocus())
        KeyboardAccess::drawFocusRing(g, this, QRectF(rect()), 4);
}

void Canvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint p = eventPoint(event);
    m_mouseTaken = Event_MouseDown(p.x(), p.y());
    // An ignored press passes on to the parent widget, and the flag decides whether the drag and
    // release are followed.
    event->setAccepted(m_mouseTaken);
}

void Canvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_mouseTaken || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint p = eventPoint(event);
    Event_MouseDrag(p.x(), p.y());
}

void Canvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_mouseTaken)
        return;
    m_mouseTaken = false;
    const QPoint p = eventPoint(event);
    Event_MouseUp(p.x(), p.y());
}

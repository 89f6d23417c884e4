#include "controls/KeyboardAccess.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QWidget>
#include <algorithm>

namespace KeyboardAccess {

bool isPressKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

void drawFocusRing(QPainter& painter, const QWidget* control, const QRectF& shape, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(control->palette().color(QPalette::Active, QPalette::Highlight), 2));
    painter.drawRoundedRect(shape.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

namespace {
bool takesTab(const QWidget* widget)
{
    // Parts of a compound control (a scroll area's viewport, a field behind a proxy) follow it.
    return (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy();
}
} // namespace

void completeTabChain(QWidget* window, const QList<QWidget*>& first)
{
    QList<QWidget*> rest;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->window() == window && takesTab(widget) && !first.contains(widget))
            rest.append(widget);
    }
    const auto place = [window](const QWidget* widget) { return widget->mapTo(window, QPoint(0, 0)); };
    std::stable_sort(rest.begin(), rest.end(), [&place](const QWidget* a, const QWidget* b) {
        const QPoint pa = place(a), pb = place(b);
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    const QList<QWidget*> order = first + rest;
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order.at(i), order.at(i + 1));
}

} // namespace KeyboardAccess

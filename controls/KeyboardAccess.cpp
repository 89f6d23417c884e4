#include "controls/KeyboardAccess.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPen>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>
#include <algorithm>

namespace KeyboardAccess {

bool isPressKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

bool isCloseKey(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier)
        || (event->key() == Qt::Key_W && modifiers == Qt::ControlModifier);
}

namespace {
const char* const kClosesByKey = "restoloClosesByKey";

Qt::KeyboardModifiers modifiersOf(const QKeyEvent* event)
{
    return event->modifiers() & ~Qt::KeypadModifier;
}

bool isReturn(const QKeyEvent* event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiersOf(event) == Qt::NoModifier;
}

// A field that types the text of the keys it is given.
bool typesText(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* area = qobject_cast<const QPlainTextEdit*>(widget))
        return !area->isReadOnly();
    if (const auto* area = qobject_cast<const QTextEdit*>(widget))
        return !area->isReadOnly();
    return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

bool isClosedPopUp(const QWidget* widget)
{
    const auto* popUp = qobject_cast<const QComboBox*>(widget);
    return popUp && !popUp->isEditable() && popUp->hasFocus();
}

// Alt with a letter is a menu's key or nothing: Qt would type the letter into a field when no
// mnemonic takes it, which no desktop program does.
bool isAltText(const QKeyEvent* event)
{
    return (event->modifiers() & Qt::AltModifier) && !event->text().isEmpty() && event->text().at(0).isPrint();
}

// One filter for the whole program: it sees a key press at the focused control and again at each
// parent the key is passed on to, so a window sees only the keys its controls left alone.
class WindowKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        if (isAltText(key) && typesText(widget))
            return true;
        if (isReturn(key) && widget->hasFocus()
            && (qobject_cast<QPushButton*>(widget) || qobject_cast<QToolButton*>(widget))) {
            static_cast<QAbstractButton*>(widget)->click();
            return true;
        }
        if (!m_passing && widget->isWindow() && widget->property(kClosesByKey).toBool() && isCloseKey(key))
            return closeUnlessTaken(widget, key);
        // A closed pop-up's type-ahead would take Ctrl+W as a character to search for.
        if (!m_passing && isCloseKey(key) && isClosedPopUp(widget) && widget->window()->property(kClosesByKey).toBool())
            return closeUnlessTaken(widget->window(), key);
        return false;
    }

private:
    bool closeUnlessTaken(QWidget* window, QKeyEvent* key)
    {
        // The window's own key handling first; the key closes the window only if that lets it pass.
        QPointer<QWidget> guard(window);
        m_passing = true;
        key->accept();
        QCoreApplication::sendEvent(window, key);
        m_passing = false;
        if (guard && !key->isAccepted())
            window->close();
        key->accept();
        return true;
    }

    bool m_passing = false;
};
} // namespace

void installWindowKeys(QWidget* window)
{
    static QPointer<WindowKeys> filter;
    if (!filter) {
        filter = new WindowKeys(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
    }
    window->setProperty(kClosesByKey, true);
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
    // Qt reads the chain as a ring and skips what takes no Tab: a control made before the first of the
    // order would count as following the last one and stay at the head of the window's chain. While
    // the window itself takes Tab, the ring has a start, and every control is moved to its place.
    const Qt::FocusPolicy policy = window->focusPolicy();
    window->setFocusPolicy(Qt::TabFocus);
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order.at(i), order.at(i + 1));
    window->setFocusPolicy(policy);
}

} // namespace KeyboardAccess

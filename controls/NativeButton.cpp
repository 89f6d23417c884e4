/*
 * Builds a desktop-styled push button that hands each click to Event_Action, and a host that asks
 * GetView for its view and keeps that view filling its rectangle.
 */
#include "controls/NativeButton.h"

NativeButton::NativeButton(double x, double y, double width, double height, QWidget* parent)
    : QPushButton(parent)
{
    setGeometry(qRound(x), qRound(y), qRound(width), qRound(height));
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { Event_Action(); });
}

void NativeButton::setTitle(const QString& title)
{
    setText(title);
    setAccessibleName(title);
}

NativeViewHost::NativeViewHost(QWidget* parent)
    : QWidget(parent)
{
}

void NativeViewHost::openView()
{
    // Skipped once a view exists or when there is no GetView; a null view leaves m_view empty, so
    // the next call asks again.
    if (m_view || !GetView)
        return;
    m_view = GetView(this);
    if (!m_view)
        return;
    m_view->setParent(this);
    // Taller than laid out where the view's text needs it (a larger desktop font), never shorter.
    resize(width(), qMax(height(), m_view->sizeHint().height()));
    m_view->setGeometry(rect());
    m_view->show();
}

void NativeViewHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_view)
        m_view->setGeometry(rect());
}

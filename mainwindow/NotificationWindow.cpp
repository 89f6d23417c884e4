/*
 * Keeps at most one notice window through g_window, because only instance() calls the private
 * constructor. instance() returns the open window, or creates, shapes and shows a new one whose
 * single-shot timer closes it kLifetimeMs after it opened. Closing stops the timer and clears
 * g_window, and the base class's delete-on-close attribute then destroys the window.
 */
#include "mainwindow/NotificationWindow.h"
#include "controls/AccessibleControls.h"
#include "controls/PinnedColours.h"
#include "controls/PlainLabel.h"
#include "core/Pictures.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace {
QPointer<NotificationWindow> g_window;

QLabel* makeLine(QWidget* parent, const QRect& geometry, const QString& text, int size)
{
    auto* label = new PlainLabel(text, parent);
    label->setGeometry(geometry);
    QFont f = QApplication::font();
    f.setPixelSize(size);
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    PinnedColours::pinText(label, QColor(0xf2, 0xf2, 0xf2), PinnedColours::WhenDisabled::Same);
    return label;
}
} // namespace

NotificationWindow::NotificationWindow()
    : PictureWindow(555, 180)
{
    // Window lists, switchers and screen readers show it.
    setWindowTitle(QStringLiteral("ZOKA Restolo"));
    // The window is shown without activation and never takes the focus, so typing elsewhere is not
    // interrupted.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    m_MessageLabel = makeLine(this, QRect(20, 14, 515, 41), QStringLiteral("Shutdown in:"), 25);
    m_timeLabel = makeLine(this, QRect(20, 67, 515, 93), QStringLiteral("10 Minutes"), 80);
    // It never takes the focus, so a reader must announce it on its own: a notification with the
    // two lines as its text.
    AccessibleControls::markNotice(this, m_MessageLabel, m_timeLabel);
    m_Timer1 = new QTimer(this);
    m_Timer1->setTimerType(Qt::PreciseTimer);
    m_Timer1->setInterval(kLifetimeMs);
    connect(m_Timer1, &QTimer::timeout, this, &NotificationWindow::Timer1_Action);
}

NotificationWindow* NotificationWindow::instance()
{
    if (!g_window) {
        auto* window = new NotificationWindow();
        g_window = window;
        window->Event_Open();
        window->show();
    }
    return g_window;
}

NotificationWindow* NotificationWindow::existing()
{
    return g_window;
}

void NotificationWindow::Event_Open()
{
    shapeWindow(not_window(), not_window_mask());
    // The timer is started only here and Show() does not restart it, so a window reused for a
    // later notice still closes six seconds after it first opened.
    m_Timer1->setSingleShot(true);
    m_Timer1->start();
}

void NotificationWindow::Show()
{
    show();
    raise();
    // A notice that comes while the window is open brings new lines.
    AccessibleControls::noticeChanged(this);
}

void NotificationWindow::Close()
{
    close();
}

void NotificationWindow::closeEvent(QCloseEvent* event)
{
    m_Timer1->stop();
    // Cleared at close rather than at deletion, so a call to instance() straight afterwards
    // creates a new window instead of returning this closing one.
    if (g_window == this)
        g_window = nullptr;
    event->accept();
}

void NotificationWindow::Timer1_Action()
{
    if (NotificationWindow* window = existing())
        window->Close();
}

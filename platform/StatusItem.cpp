#include "platform/StatusItem.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

StatusItem::StatusItem(QObject* parent)
    : QObject(parent)
    , m_tray(new QSystemTrayIcon(this))
{
    // A menu-bar item opens its menu on a plain click; the tray's context menu covers the right button.
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            openMenu();
    });
}

StatusItem::~StatusItem() = default;

bool StatusItem::CreateMenu(double)
{
    if (m_placed)
        return true;
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        if (m_trayWatch)
            m_trayWatch->stop();
        m_placed = true;
        if (!m_image.isNull())
            showImage(m_image);
        return true;
    }
    // Many panels start after the programs of the session; keep looking until one is there.
    if (!m_trayWatch) {
        m_trayWatch = new QTimer(this);
        m_trayWatch->setInterval(kTrayWatchInterval);
        connect(m_trayWatch, &QTimer::timeout, this, &StatusItem::checkForTray);
    }
    m_trayWatch->start();
    return false;
}

void StatusItem::checkForTray()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_trayWatch->stop();
    Q_EMIT trayAppeared();
}

void StatusItem::setImage(const QIcon& image)
{
    m_image = image;
    showImage(image);
}

void StatusItem::setAlternateImage(const QIcon& image)
{
    m_alternateImage = image;
}

void StatusItem::setHighlightMode(bool on)
{
    m_highlightMode = on;
}

void StatusItem::showImage(const QIcon& image)
{
    // A tray hides an item without an icon, which would leave the program out of reach.
    m_tray->setIcon(image.isNull() ? QApplication::style()->standardIcon(QStyle::SP_ComputerIcon) : image);
    if (m_placed && !m_tray->isVisible())
        m_tray->show();
}

void StatusItem::setMenu(QMenu* menu)
{
    if (m_menu)
        disconnect(m_menu, nullptr, this, nullptr);
    m_menu = menu;
    m_tray->setContextMenu(menu);
    if (!menu)
        return;
    connect(menu, &QMenu::aboutToShow, this, [this] {
        if (m_highlightMode && !m_alternateImage.isNull())
            showImage(m_alternateImage);
    });
    connect(menu, &QMenu::aboutToHide, this, [this] {
        if (m_highlightMode && !m_alternateImage.isNull())
            showImage(m_image);
    });
}

QMenu* StatusItem::Menu() const
{
    return m_menu;
}

void StatusItem::openMenu()
{
    if (m_menu && !m_menu->isVisible())
        m_menu->popup(QCursor::pos());
}

void StatusItem::setTitle(const QString& title)
{
    m_title = title;
    m_tray->setToolTip(title);
}

QIcon StatusItem::currentImage() const
{
    return m_tray->icon();
}

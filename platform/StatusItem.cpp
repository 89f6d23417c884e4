#include "platform/StatusItem.h"
#include "platform/DBusMenuExporter.h"
#include "platform/StatusNotifierItem.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

StatusItem::StatusItem(QObject* parent)
    : QObject(parent)
    , m_notifier(new StatusNotifierItem(this))
{
    connect(m_notifier, &StatusNotifierItem::hostChanged, this, &StatusItem::hostChanged);
    connect(m_notifier, &StatusNotifierItem::menuRequested, this, &StatusItem::openMenu);
    connect(m_notifier->menuExporter(), &DBusMenuExporter::menuOpened, this, [this] {
        if (m_highlightMode && !m_alternateImage.isNull())
            showImage(m_alternateImage, m_alternateName);
    });
    connect(m_notifier->menuExporter(), &DBusMenuExporter::menuClosed, this, [this] { showImage(m_image, m_imageName); });
}

StatusItem::~StatusItem() = default;

// The tray icon is made only when there is no panel for the StatusNotifierItem: Qt decides once per
// process, when the first one is made, whether its icons go to the XEmbed tray.
QSystemTrayIcon* StatusItem::tray()
{
    if (m_tray)
        return m_tray;
    m_tray = new QSystemTrayIcon(this);
    // A menu-bar item opens its menu on a plain click; the tray's context menu covers the right button.
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            openMenu(QCursor::pos());
    });
    m_tray->setContextMenu(m_menu);
    m_tray->setToolTip(m_title);
    return m_tray;
}

bool StatusItem::placeItem()
{
    if (m_notifier->hostAvailable() && m_notifier->publish()) {
        moveTo(Place::Panel);
        return true;
    }
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        moveTo(Place::Tray);
        return true;
    }
    moveTo(Place::None);
    return false;
}

void StatusItem::moveTo(Place place)
{
    m_place = place;
    if (m_tray && place != Place::Tray)
        m_tray->hide();
    if (place == Place::Tray && m_placed)
        showImage(m_shown.isNull() ? m_image : m_shown, m_notifier->iconName());
    // Many panels start after the programs of the session; keep looking for an XEmbed tray until one
    // is there. A panel with a StatusNotifierWatcher announces itself on the bus.
    if (place == Place::None) {
        if (!m_trayWatch) {
            m_trayWatch = new QTimer(this);
            m_trayWatch->setInterval(kTrayWatchInterval);
            connect(m_trayWatch, &QTimer::timeout, this, &StatusItem::checkForTray);
        }
        m_trayWatch->start();
    } else if (m_trayWatch) {
        m_trayWatch->stop();
    }
}

bool StatusItem::CreateMenu(double)
{
    if (m_placed)
        return true;
    m_placed = placeItem();
    if (m_placed && !m_image.isNull())
        showImage(m_image, m_imageName);
    return m_placed;
}

void StatusItem::hostChanged()
{
    if (!m_placed) {
        if (m_notifier->hostAvailable())
            Q_EMIT trayAppeared();
        return;
    }
    // A panel that restarts takes the item again; while it is away the XEmbed tray may hold it.
    placeItem();
}

void StatusItem::checkForTray()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (!m_placed) {
        m_trayWatch->stop();
        Q_EMIT trayAppeared();
        return;
    }
    placeItem();
}

void StatusItem::setImage(const QIcon& image, const QString& name)
{
    m_image = image;
    m_imageName = name;
    showImage(image, name);
}

void StatusItem::setAlternateImage(const QIcon& image, const QString& name)
{
    m_alternateImage = image;
    m_alternateName = name;
}

void StatusItem::setHighlightMode(bool on)
{
    m_highlightMode = on;
}

void StatusItem::showImage(const QIcon& image, const QString& name)
{
    // A panel hides an item without an icon, which would leave the program out of reach.
    const QIcon shown = image.isNull() ? QApplication::style()->standardIcon(QStyle::SP_ComputerIcon) : image;
    if (shown.cacheKey() != m_shown.cacheKey()) {
        m_shown = shown;
        const QList<QSize> sizes = shown.availableSizes();
        QList<QImage> images;
        if (sizes.isEmpty())
            images << shown.pixmap(QSize(22, 22)).toImage();
        const QSize base = sizes.isEmpty() ? QSize() : sizes.first();
        // Every size the icon has, each at its own pixel size (the 2x form at twice the 1x size).
        for (const QSize& size : sizes) {
            QImage image = shown.pixmap(base, qreal(size.width()) / base.width()).toImage();
            image.setDevicePixelRatio(1.0);
            images << image;
        }
        m_notifier->setIconName(name);
        m_notifier->setImages(images);
    }
    if (m_place == Place::Tray) {
        tray()->setIcon(m_shown);
        if (!m_tray->isVisible())
            m_tray->show();
    }
}

void StatusItem::setMenu(QMenu* menu)
{
    if (m_menu)
        disconnect(m_menu, nullptr, this, nullptr);
    m_menu = menu;
    m_notifier->setMenu(menu);
    if (m_tray)
        m_tray->setContextMenu(menu);
    if (!menu)
        return;
    connect(menu, &QMenu::aboutToShow, this, [this] {
        if (m_highlightMode && !m_alternateImage.isNull())
            showImage(m_alternateImage, m_alternateName);
    });
    connect(menu, &QMenu::aboutToHide, this, [this] { showImage(m_image, m_imageName); });
}

QMenu* StatusItem::Menu() const
{
    return m_menu;
}

void StatusItem::openMenu(const QPoint& position)
{
    if (m_menu && !m_menu->isVisible())
        m_menu->popup(position);
}

void StatusItem::setTitle(const QString& title)
{
    m_title = title;
    m_notifier->setTitle(title);
    if (m_tray)
        m_tray->setToolTip(title);
}

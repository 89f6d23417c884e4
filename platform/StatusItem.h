#pragma once
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

class QMenu;
class QSystemTrayIcon;
class QTimer;

// The status item: an icon in the panel's notification area (system tray) with a menu. Its title, the
// text a menu-bar item shows beside its icon, is shown as the icon's tool tip.
class StatusItem : public QObject {
    Q_OBJECT
public:
    explicit StatusItem(QObject* parent = nullptr);
    ~StatusItem() override;

    // Puts the item into the tray; true when a tray is there to show it. When there is none the item
    // watches for one and announces it with trayAppeared(). The length is unused: a tray sizes its
    // icons itself.
    bool CreateMenu(double length);

    void setImage(const QIcon& image);
    void setAlternateImage(const QIcon& image);
    // With highlight mode on, the item shows its alternate image while its menu is open.
    void setHighlightMode(bool on);
    bool HighlightMode() const { return m_highlightMode; }
    void setMenu(QMenu* menu);
    QMenu* Menu() const;
    QString Title() const { return m_title; }
    void setTitle(const QString& title);

    // True once the item stands in a tray.
    bool isInTray() const { return m_placed; }
    // The icon shown now; for tests and the benchmark.
    QIcon currentImage() const;

    // How often the item looks for a tray that was missing at start-up, in milliseconds.
    static constexpr int kTrayWatchInterval = 1000;

Q_SIGNALS:
    // A tray has appeared after CreateMenu found none.
    void trayAppeared();

private:
    void showImage(const QIcon& image);
    void checkForTray();
    void openMenu();

    QSystemTrayIcon* m_tray = nullptr;
    QTimer* m_trayWatch = nullptr;
    QPointer<QMenu> m_menu;
    QIcon m_image;
    QIcon m_alternateImage;
    QString m_title;
    bool m_highlightMode = false;
    bool m_placed = false;
};

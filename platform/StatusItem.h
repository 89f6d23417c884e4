#pragma once
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

class QMenu;
class QSystemTrayIcon;
class QTimer;
class StatusNotifierItem;

// The status item: an icon in the panel with a menu and a title. Where the panel runs a
// StatusNotifierWatcher the item is a StatusNotifierItem (the title is the label beside the icon and
// its tool tip, the menu goes over dbusmenu); otherwise it is an icon in the XEmbed system tray, with
// the title as its tool tip.
class StatusItem : public QObject {
    Q_OBJECT
public:
    enum class Place { None, Panel, Tray };

    explicit StatusItem(QObject* parent = nullptr);
    ~StatusItem() override;

    // Puts the item into the panel or the tray; true when one is there to show it. When there is none
    // the item watches for one and announces it with trayAppeared(). The length is unused: a panel
    // sizes its icons itself.
    bool CreateMenu(double length);

    // Each image also goes by the name of its icon in the program's icon theme, for panels that
    // draw named icons only.
    void setImage(const QIcon& image, const QString& name = QString());
    void setAlternateImage(const QIcon& image, const QString& name = QString());
    // With highlight mode on, the item shows its alternate image while its menu is open.
    void setHighlightMode(bool on);
    bool HighlightMode() const { return m_highlightMode; }
    void setMenu(QMenu* menu);
    QMenu* Menu() const;
    QString Title() const { return m_title; }
    void setTitle(const QString& title);

    // True once the item stands in a panel or tray.
    bool isInTray() const { return m_placed; }
    // Where the item is shown now.
    Place place() const { return m_place; }
    // The icon shown now; for tests and the benchmark.
    QIcon currentImage() const { return m_shown; }
    StatusNotifierItem* notifierItem() const { return m_notifier; }

    // How often the item looks for an XEmbed tray that is missing, in milliseconds.
    static constexpr int kTrayWatchInterval = 1000;

Q_SIGNALS:
    // A panel or tray has appeared after CreateMenu found none.
    void trayAppeared();

private:
    bool placeItem();
    void moveTo(Place place);
    void hostChanged();
    void showImage(const QIcon& image, const QString& name);
    void checkForTray();
    void openMenu(const QPoint& position);
    QSystemTrayIcon* tray();

    StatusNotifierItem* m_notifier = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    QTimer* m_trayWatch = nullptr;
    QPointer<QMenu> m_menu;
    QIcon m_image;
    QIcon m_alternateImage;
    QString m_imageName;
    QString m_alternateName;
    QIcon m_shown;
    QString m_title;
    Place m_place = Place::None;
    bool m_highlightMode = false;
    bool m_placed = false;
};

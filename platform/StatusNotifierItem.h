#pragma once
#include "platform/StatusNotifierTypes.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QString>

class DBusMenuExporter;
class QMenu;
class SniAdaptor;

// The status item as a StatusNotifierItem on the session bus: the panel (its StatusNotifierWatcher and
// host) shows our icon, our title as the label beside it (XAyatanaLabel) and as the tool tip, and our
// menu, read over com.canonical.dbusmenu. A left click opens the menu (ItemIsMenu).
class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* kItemPath = "/StatusNotifierItem";
    static constexpr const char* kMenuPath = "/MenuBar";

    explicit StatusNotifierItem(QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // True when a watcher with a host is on the session bus to show the item.
    bool hostAvailable() const;
    // Exports the item (once) and registers it with the watcher; true when the watcher took it.
    bool publish();
    bool isExported() const { return m_exported; }
    QString serviceName() const { return m_serviceName; }

    // The icon at each size it comes in (1x and 2x), so that the panel picks the sharpest for its scale.
    void setImages(const QList<QImage>& images);
    // The icon by name, for hosts that draw only named icons; empty when our icons folder lacks it.
    // Call before setImages, which announces the new icon with both.
    void setIconName(const QString& name);
    // The folder holding the hicolor theme with this icon, or empty.
    static QString themePathFor(const QString& name);
    // The title goes to the label and the tool tip; an empty title clears both.
    void setTitle(const QString& title);
    void setMenu(QMenu* menu);
    DBusMenuExporter* menuExporter() const { return m_menu; }

    // The widest text a title of this shape can take, so that the panel keeps its width every second.
    static QString labelGuide(const QString& title);

    // For the bus object.
    SniIconPixmapList iconPixmap() const { return m_pixmaps; }
    QString iconName() const { return m_iconName; }
    QString iconThemePath() const { return m_iconThemePath; }
    SniToolTip toolTip() const;
    QString title() const { return m_title; }

Q_SIGNALS:
    // A watcher or host came or went: whether the item can be shown has changed.
    void hostChanged();
    // The panel asked for the menu at a screen position (a panel that cannot draw our menu itself).
    void menuRequested(const QPoint& position);

private:
    void emitPropertiesChanged(const QVariantMap& changed);

    SniAdaptor* m_adaptor = nullptr;
    DBusMenuExporter* m_menu = nullptr;
    QString m_serviceName;
    // The watcher (its unique name) that holds our registration.
    QString m_watcherOwner;
    QString m_title;
    QString m_guide;
    QString m_iconName;
    QString m_iconThemePath;
    SniIconPixmapList m_pixmaps;
    bool m_exported = false;
};

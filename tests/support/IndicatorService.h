#pragma once
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// The real ayatana-indicator-application service on the test's session bus: the StatusNotifierWatcher
// and host that Xfce, MATE and Budgie panels use. It lists the items it shows and reports their labels.
class IndicatorService : public QObject {
    Q_OBJECT
public:
    struct Application {
        QString service;
        QString menuPath;
        QString label;
        QString guide;
        QString id;
        QString icon;
        QString iconPath;
    };

    IndicatorService();
    ~IndicatorService() override;

    static QString program();
    // Starts the service and waits until its watcher answers; false when it did not come up.
    bool start();
    // Ends it and waits until its names have left the bus.
    void stop();
    QList<Application> applications() const;
    // True when a named icon of a listed item really is in its theme path (in a theme below it or at
    // its top), as a panel that draws icons by name looks for it.
    static bool iconFileExists(const Application& application);
    // Every label the service was told of since start, as (label, guide).
    QList<QStringList> labelChanges() const { return m_labels; }
    void clearLabelChanges() { m_labels.clear(); }

private Q_SLOTS:
    void onLabelChanged(int position, const QString& label, const QString& guide);

private:
    QDBusConnection m_bus;
    std::unique_ptr<QProcess> m_process;
    QList<QStringList> m_labels;
};

// A panel host written here: reads a menu over com.canonical.dbusmenu and clicks its entries, from a
// bus connection of its own, as a panel does.
class MenuHost {
public:
    struct Entry {
        int id = 0;
        QVariantMap properties;
        QList<Entry> children;
        QString label() const { return properties.value(QStringLiteral("label")).toString(); }
    };

    MenuHost(const QString& service, const QString& path);
    // The whole menu, or an empty root when the call failed.
    Entry layout(unsigned* revision = nullptr) const;
    // Every entry below the root, depth first, in menu order.
    static QList<Entry> flatten(const Entry& root);
    // The id of the entry reached through these labels, or -1.
    int find(const QStringList& labels) const;
    bool click(int id) const;
    // Sends the click and waits for no answer: a program that no longer answers holds no caller up.
    void clickWithoutWaiting(int id) const;
    bool event(int id, const QString& eventId) const;
    // A property of the item itself (org.kde.StatusNotifierItem at /StatusNotifierItem).
    QVariant itemProperty(const QString& name) const;
    QDBusConnection connection() const { return m_bus; }

private:
    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
};

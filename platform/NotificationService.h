#pragma once
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <functional>

// The desktop notification service (org.freedesktop.Notifications on the session bus).
class NotificationService : public QObject {
    Q_OBJECT
public:
    explicit NotificationService(QObject* parent = nullptr);

    // True when the service is registered or can be started on the session bus and answers. Asks the
    // bus at every call; starts the service when it is only activatable.
    bool isInstalled() const;

    // Posts one notification of normal urgency that expires as the service decides. Returns at once;
    // the answer is not awaited, so a notification the service drops is lost.
    void notify(const QString& appName, const QString& summary, const QString& body) const;
    // Posts one notification that stays until the user closes it, and awaits the answer without
    // waiting: refused runs on this thread when the service is missing, refuses it or does not answer
    // within kAnswerTimeoutMs.
    void notifyUrgent(const QString& appName, const QString& summary, const QString& body,
                      std::function<void()> refused) const;

    // What every notification carries so that the desktop shows and groups it as the program's: its
    // icon (a file) and the name of its menu entry (the "desktop-entry" hint).
    void setIdentity(const QString& iconFile, const QString& desktopEntry);

    static constexpr int kAnswerTimeoutMs = 2000;

private:
    QDBusMessage notifyCall(const QString& appName, const QString& summary, const QString& body, bool urgent) const;

    QString m_iconFile;
    QString m_desktopEntry;
};

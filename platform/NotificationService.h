#pragma once
#include <QObject>
#include <QString>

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

    static constexpr int kAnswerTimeoutMs = 2000;
};

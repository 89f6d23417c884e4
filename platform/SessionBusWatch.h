#pragma once
#include <QObject>

// Tells when the session bus goes away: the desktop session has ended (its bus goes with it), and with
// it the panel icon and the door of the running copy. QtDBus never connects again on its own.
class SessionBusWatch : public QObject {
    Q_OBJECT
public:
    explicit SessionBusWatch(QObject* parent = nullptr);

Q_SIGNALS:
    void lost();

private Q_SLOTS:
    void onDisconnected();

private:
    bool m_lost = false;
};

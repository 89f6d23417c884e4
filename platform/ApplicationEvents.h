#pragma once
#include <QAbstractNativeEventFilter>
#include <QObject>

// Delivers the presses of the registered hot keys (HotKey) once Listen has been called.
class ApplicationEvents : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit ApplicationEvents(QObject* parent = nullptr);
    ~ApplicationEvents() override;

    void Listen();
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    // A registered hot key was pressed: its identifier and signature.
    virtual void Event_HotKeyPressed(qint32 identifier, qint32 signature);

private:
    bool m_listening = false;
};

#pragma once
#include "platform/ApplicationEvents.h"

// The application-event listener: a press of the global hot key brings up the main timer window.
class ZOKAEvent : public ApplicationEvents {
    Q_OBJECT
public:
    explicit ZOKAEvent(QObject* parent = nullptr) : ApplicationEvents(parent) {}
    void init();

protected:
    void Event_HotKeyPressed(qint32 identifier, qint32 signature) override;
};

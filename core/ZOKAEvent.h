#pragma once
#include <QObject>

// The application-event listener that delivers the global hot key (stand-in until the hot key is built).
class ZOKAEvent : public QObject {
    Q_OBJECT
public:
    explicit ZOKAEvent(QObject* parent = nullptr) : QObject(parent) {}
    void init() {}
};

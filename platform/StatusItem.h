#pragma once
#include <QObject>
#include <QString>

// The status item in the panel's tray. Stand-in until the tray item is built: it only keeps its title.
class StatusItem : public QObject {
    Q_OBJECT
public:
    explicit StatusItem(QObject* parent = nullptr) : QObject(parent) {}
    QString Title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }

private:
    QString m_title;
};

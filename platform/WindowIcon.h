#pragma once
#include <QIcon>
#include <QObject>
#include <functional>

// Gives each window the window manager shows the program's icon as it is first shown. The icon is not
// the application's from the start: then the tray icon's own window would be sent it in every size,
// reach the tray later for it and keep every size in memory, for a window no one switches to.
class WindowIcon : public QObject {
    Q_OBJECT
public:
    // The icon is made when the first such window shows, then shared by all.
    explicit WindowIcon(std::function<QIcon()> makeIcon, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<QIcon()> m_makeIcon;
    QIcon m_icon;
};

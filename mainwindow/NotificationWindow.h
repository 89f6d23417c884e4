#pragma once
#include "mainwindow/PictureWindow.h"

class QLabel;
class QTimer;

// The program's own notice that a power action is near: a picture-shaped window in front of the others
// with the coming action and the time left, which closes itself six seconds after it opened.
class NotificationWindow : public PictureWindow {
    Q_OBJECT
public:
    // The open window; when none is open, a new one is created and shown.
    static NotificationWindow* instance();
    // The open window, or nullptr; never creates one.
    static NotificationWindow* existing();

    QLabel* MessageLabel() const { return m_MessageLabel; }
    QLabel* timeLabel() const { return m_timeLabel; }
    QTimer* Timer1() const { return m_Timer1; }

    // Shows the window in front without taking the keyboard focus from what the user is doing.
    void Show();
    // Closes the window; it is destroyed once the current event has been handled.
    void Close();

    static constexpr int kLifetimeMs = 6000;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    NotificationWindow();
    void Event_Open();
    void Timer1_Action();

    QLabel* m_MessageLabel = nullptr;
    QLabel* m_timeLabel = nullptr;
    QTimer* m_Timer1 = nullptr;
};

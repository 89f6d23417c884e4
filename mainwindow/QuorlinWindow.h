#pragma once
#include "mainwindow/PictureWindow.h"

#include <QVariant>

class AutoButton;
class DisplayLabel;
class GradiantCanvas;
class MyTextField;
class PillButton;
class QLabel;

// The main timer window: picture-shaped, in front of other windows, one at a time. The user picks the
// action on a tab bar, sets hours and minutes, picks the notification and its lead time, starts, stops
// and resets the countdown and watches the remaining time. Every choice goes into the countdown record
// at once.
class QuorlinWindow : public PictureWindow {
    Q_OBJECT
public:
    // The open window; when none is open, a new one is created, filled from the record and shown.
    static QuorlinWindow* instance();
    // The open window, or nullptr; never creates one.
    static QuorlinWindow* existing();
    // Opens the window for the user (userOpen set), modal or not, mapping a new window only once.
    static void openForUser(bool modal);

    // True while the window stands open for the user; the core sets it, closing clears it.
    bool userOpen = false;

    void Show();
    // Shown as a modal window, without a nested event loop: the call returns at once.
    void ShowModal();
    // Closes the window; it is destroyed once the current event has been handled.
    void Close();

    AutoButton* AutoButton1() const { return m_AutoButton1; }
    PillButton* NotifivationTimeMenu() const { return m_NotifivationTimeMenu; }
    QLabel* Label4() const { return m_Label4; }
    MyTextField* minutesField() const { return m_minutesField; }
    QLabel* Label5() const { return m_Label5; }
    MyTextField* hoursField() const { return m_hoursField; }
    QLabel* Label3() const { return m_Label3; }
    PillButton* NotificationMenu() const { return m_NotificationMenu; }
    DisplayLabel* TimeDisplay() const { return m_TimeDisplay; }
    AutoButton* AutoButton2() const { return m_AutoButton2; }
    QLabel* TypeLabel() const { return m_TypeLabel; }
    GradiantCanvas* GradiantCanvas1() const { return m_GradiantCanvas1; }
    GradiantCanvas* butActivateQuorlin() const { return m_butActivateQuorlin; }

    // Fills the controls from the countdown record and the countdown timer.
    void GetActualQuorlinInfo();

    // The texts of the lead-time rows, index 0 (5 minutes) to 5 (30 minutes).
    static QString leadTimeText(int index);
    // Shows a notification mode (0 to 2) and a lead-time index (0 to 5) on the two pop-ups.
    void showNotificationCaptions(qint32 mode, qint32 leadIndex);

    // Following the countdown: the remaining time of a tick, the end (back to the time entered), and a
    // countdown that a preset or template started (the window shown or closed after).
    void showRemainingTime(qint32 hours, qint32 minutes, qint32 seconds);
    void followCountdownEnd(qint32 hours, qint32 minutes);
    void followTemplateStart(qint32 hours, qint32 minutes, bool show);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QuorlinWindow();
    // A new window, opened but not shown yet.
    static QuorlinWindow* create();
    void showIn(Qt::WindowModality modality);
    void bringToFront();
    void CreateControls();
    void Event_Open();
    void Event_Close();

    void AutoButton1_Action();
    void NotifivationTimeMenu_Open();
    void NotifivationTimeMenu_MenuAction(const QString& text, const QVariant& tag);
    void minutesField_Open();
    void minutesField_TextChanged();
    void hoursField_Open();
    void hoursField_TextChanged();
    void NotificationMenu_Open();
    void NotificationMenu_MenuAction(const QString& text, const QVariant& tag);
    void AutoButton2_Action();
    void GradiantCanvas1_Open();
    void GradiantCanvas1_Action();
    void butActivateQuorlin_Open();
    void butActivateQuorlin_Action();

    void enableStartStop(bool enabled);
    // A field's value into the time display and the countdown record (its own handling calls this).
    void mirrorField(int fieldType, qint32 value, bool typed);

    AutoButton* m_AutoButton1 = nullptr;
    PillButton* m_NotifivationTimeMenu = nullptr;
    QLabel* m_Label4 = nullptr;
    MyTextField* m_minutesField = nullptr;
    QLabel* m_Label5 = nullptr;
    MyTextField* m_hoursField = nullptr;
    QLabel* m_Label3 = nullptr;
    PillButton* m_NotificationMenu = nullptr;
    DisplayLabel* m_TimeDisplay = nullptr;
    AutoButton* m_AutoButton2 = nullptr;
    QLabel* m_TypeLabel = nullptr;
    GradiantCanvas* m_GradiantCanvas1 = nullptr;
    GradiantCanvas* m_butActivateQuorlin = nullptr;
};

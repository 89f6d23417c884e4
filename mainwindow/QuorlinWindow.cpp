/*
 * Builds and runs the countdown window: hour and minute fields, action-type tabs, two notification
 * pop-ups, a start/stop button and the remaining-time display. Its controls read and write the
 * current countdown record column by column, and start or stop the shared ZOKATimer. The public
 * show and follow methods let other code bring the controls into line with the timer. One window
 * at a time is reachable through g_window, which create() sets before the open handling and
 * Event_Close clears. Field values reach the record and the display through mirrorField.
 */
#include "mainwindow/QuorlinWindow.h"
#include "controls/KeyboardAccess.h"
#include "controls/PillButton.h"
#include "controls/PinnedColours.h"
#include "controls/PlainLabel.h"
#include "core/AppState.h"
#include "core/AppLang.h"
#include "core/Pictures.h"
#include "core/ZOKARestoloClass.h"
#include "core/ZOKATimer.h"
#include "controls/AutoButton.h"
#include "controls/DisplayLabel.h"
#include "controls/GradiantCanvas.h"
#include "controls/MyTextField.h"
#include "platform/TextEquality.h"
#include "platform/WindowSystem.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QWindow>

namespace {
// A QPointer, so it also becomes null by itself once the window is deleted.
QPointer<QuorlinWindow> g_window;

// The layout size holds until shapeWindow sizes the window to its picture, or to the plain panel
// when the picture is missing.
constexpr int kLayoutWidth = 358;
constexpr int kLayoutHeight = 220;
// What the layout's "System" font at size 0 stands for.
constexpr int kSystemTextSize = 13;

QFont systemFont(int size)
{
    QFont f = QApplication::font();
    f.setPixelSize(size > 0 ? size : kSystemTextSize);
    return f;
}

ZOKARestoloClass* record()
{
    // Null when there is no AppState, and then readColumn reads 0 and writeColumn does nothing.
    return AppState::current() ? AppState::current()->actualQuorlinItem : nullptr;
}

ZOKATimer* timer()
{
    return AppState::current() ? AppState::current()->QuorlinTimer : nullptr;
}

qint32 readColumn(const char* name)
{
    ZOKARestoloClass* item = record();
    return item ? item->getActualRestoloValue(QString::fromLatin1(name), qint32(0)) : 0;
}

void writeColumn(const char* name, qint32 value)
{
    if (ZOKARestoloClass* item = record())
        item->setActualRestoloValue(QString::fromLatin1(name), value);
}

// Hours or minutes as the fields show them when filled from the record: at least two digits.
QString fieldText(qint32 value)
{
    // For example, 5 gives "05" and 123 stays "123".
    QString text = QString::number(value);
    if (text.size() == 1)
        text.prepend(QLatin1Char('0'));
    return text;
}

// The action label of an action type 0 to 3.
QString actionLabel(int type)
{
    static QString (*const labels[])() = {AppLang::app_shutdown_in, AppLang::app_restart_in,
                                          AppLang::app_sleep_in, AppLang::app_logout_in};
    // Precondition: type is 0 to 3, as both callers check, because the table has four entries.
    return labels[type]();
}

qint32 fieldValue(const MyTextField* field)
{
    return qint32(MyTextField::numericValue(field->Text()));
}

QLabel* makeLabel(QWidget* parent, const QRect& geometry, const QString& text, int size, Qt::Alignment align)
{
    auto* label = new PlainLabel(text, parent);
    label->setGeometry(geometry);
    label->setFont(systemFont(size));
    label->setAlignment(align | Qt::AlignVCenter);
    PinnedColours::pinText(label, Qt::black);
    return label;
}

MyTextField* makeField(QWidget* parent, const QRect& geometry, int fieldType)
{
    auto* field = new MyTextField(parent, QStringLiteral("00"));
    field->setGeometry(geometry);
    field->setFont(systemFont(0));
    field->setAlignment(Qt::AlignCenter);
    // FieldType comes back with ValueMirrored and picks hours (0) or minutes (1) in mirrorField.
    field->FieldType = fieldType;
    field->updateDisplay = true;
    PinnedColours::pinWhiteField(field);
    return field;
}

void styleGradient(GradiantCanvas* canvas, const QRect& geometry)
{
    canvas->setGeometry(geometry);
    canvas->setCaption(QStringLiteral("Tab1\rTab2\rTab3\rTab4"));
    canvas->TextSize = 11;
    canvas->TextColor = 0x3c3c3c;
    canvas->StartColor = 0xfefefe;
    canvas->EndColor = 0xdfdfdf;
    canvas->HasBorder = true;
    canvas->BorderColor = 0xb2b2b2;
    canvas->Corner = 8;
    canvas->SelectForeColor = 0x66ccff;
    canvas->SelectMask = 0xcccccc;
    canvas->TabSelected = 1;
}
} // namespace

QuorlinWindow::QuorlinWindow()
    : PictureWindow(kLayoutWidth, kLayoutHeight)
{
    setWindowTitle(QStringLiteral("ZOKA Restolo"));
    CreateControls();
    KeyboardAccess::installWindowKeys(this);
}

QuorlinWindow* QuorlinWindow::create()
{
    auto* window = new QuorlinWindow();
    // Known to the accessor before its open handling, which reaches the window through it.
    g_window = window;
    window->Event_Open();
    return window;
}

QuorlinWindow* QuorlinWindow::instance()
{
    // A new window is shown non-modally with a plain show(); an existing window is returned as it
    // is, visible or not.
    if (!g_window)
        create()->show();
    return g_window;
}

void QuorlinWindow::openForUser(bool modal)
{
    // A closed window is made hidden and shown once, already in the wanted modality: showing it
    // first and then again for the modality would map it twice.
    QuorlinWindow* window = g_window ? g_window.data() : create();
    // userOpen marks a window opened for the user, and Event_Close clears it.
    window->userOpen = true;
    if (modal)
        window->ShowModal();
    else
        window->Show();
}

QuorlinWindow* QuorlinWindow::existing()
{
    return g_window;
}

void QuorlinWindow::CreateControls()
{
    m_AutoButton1 = new AutoButton(this);
    m_AutoButton1->setGeometry(5, 5, 16, 16);
    m_AutoButton1->setBackdrop(close_button());
    m_AutoButton1->setAccessibleName(AppLang::app_button_close());
    connect(m_AutoButton1, &AutoButton::Action, this, &QuorlinWindow::AutoButton1_Action);

    m_NotifivationTimeMenu = new PillButton(this);
    m_NotifivationTimeMenu->setGeometry(223, 132, 115, 19);
    // Named by what they set; the captions are their values.
    m_NotifivationTimeMenu->setAccessibleName(AppLang::pref_label_not_time());
    connect(m_NotifivationTimeMenu, &PillButton::MenuAction, this, &QuorlinWindow::NotifivationTimeMenu_MenuAction);

    m_Label4 = makeLabel(this, QRect(121, 157, 61, 15), QStringLiteral("min"), 11, Qt::AlignHCenter);
    m_Label4->setEnabled(false);

    m_minutesField = makeField(this, QRect(121, 175, 61, 22), 1);
    connect(m_minutesField, &MyTextField::TextChanged, this, &QuorlinWindow::minutesField_TextChanged);
    connect(m_minutesField, &MyTextField::ValueMirrored, this, &QuorlinWindow::mirrorField);

    m_Label5 = makeLabel(this, QRect(113, 175, 6, 20), QStringLiteral(":"), 0, Qt::AlignLeft);

    m_hoursField = makeField(this, QRect(48, 175, 61, 22), 0);
    connect(m_hoursField, &MyTextField::TextChanged, this, &QuorlinWindow::hoursField_TextChanged);
    connect(m_hoursField, &MyTextField::ValueMirrored, this, &QuorlinWindow::mirrorField);

    m_Label3 = makeLabel(this, QRect(48, 157, 61, 15), QStringLiteral("hr"), 11, Qt::AlignHCenter);
    m_Label3->setEnabled(false);

    m_NotificationMenu = new PillButton(this);
    m_NotificationMenu->setGeometry(22, 132, 189, 19);
    m_NotificationMenu->setAccessibleName(AppLang::pref_label_notification());
    connect(m_NotificationMenu, &PillButton::MenuAction, this, &QuorlinWindow::NotificationMenu_MenuAction);

    m_TimeDisplay = new DisplayLabel(this);
    m_TimeDisplay->setGeometry(22, 36, 316, 45);
    m_TimeDisplay->setText(QStringLiteral("00:00:00"));
    m_TimeDisplay->setFont(systemFont(50));
    m_TimeDisplay->setAlignment(Qt::AlignCenter);
    PinnedColours::pinText(m_TimeDisplay, Qt::black);

    // Lies over the top right corner of the time display, as its child.
    m_AutoButton2 = new AutoButton(m_TimeDisplay);
    // In the display's own coordinates, 300 + 16 = 316, so the button sits flush with the
    // display's right edge.
    m_AutoButton2->setGeometry(322 - 22, 0, 16, 16);
    m_AutoButton2->setBackdrop(reload());
    m_AutoButton2->setToolTip(QStringLiteral("Reset the Timer."));
    connect(m_AutoButton2, &AutoButton::Action, this, &QuorlinWindow::AutoButton2_Action);

    // This is only the initial caption; GetActualQuorlinInfo replaces it with the record's action.
    m_TypeLabel = makeLabel(this, QRect(22, 13, 316, 20), AppLang::app_shutdown_in(), 12, Qt::AlignHCenter);

    m_GradiantCanvas1 = new GradiantCanvas(this);
    styleGradient(m_GradiantCanvas1, QRect(22, 98, 316, 22));
    m_GradiantCanvas1->setAccessibleName(AppLang::pref_label_type());
    connect(m_GradiantCanvas1, &GradiantCanvas::Open, this, &QuorlinWindow::GradiantCanvas1_Open);
    connect(m_GradiantCanvas1, &GradiantCanvas::Action, this, &QuorlinWindow::GradiantCanvas1_Action);

    m_butActivateQuorlin = new GradiantCanvas(this);
    styleGradient(m_butActivateQuorlin, QRect(194, 175, 120, 22));
    connect(m_butActivateQuorlin, &GradiantCanvas::Open, this, &QuorlinWindow::butActivateQuorlin_Open);
    connect(m_butActivateQuorlin, &GradiantCanvas::Action, this, &QuorlinWindow::butActivateQuorlin_Action);

    // The fields are named by the unit captions above them.
    m_Label3->setBuddy(m_hoursField);
    m_Label4->setBuddy(m_minutesField);

    m_hoursField->setObjectName(QStringLiteral("hoursField"));
    m_minutesField->setObjectName(QStringLiteral("minutesField"));
    setTabOrder(m_hoursField, m_minutesField);
    // The fields first; the pop-ups, tabs and buttons follow in reading order.
    KeyboardAccess::completeTabChain(this, {m_hoursField, m_minutesField});

    // The controls' own open handling, in creation order, before the window's.
    m_AutoButton1->Event_Open();
    NotifivationTimeMenu_Open();
    minutesField_Open();
    hoursField_Open();
    NotificationMenu_Open();
    m_TimeDisplay->Event_Open();
    m_AutoButton2->Event_Open();
    // These two calls emit Open, whose handlers below set each canvas's caption before it is split
    // into tabs.
    m_GradiantCanvas1->Event_Open();
    m_butActivateQuorlin->Event_Open();
}

QString QuorlinWindow::leadTimeText(int index)
{
    // Indexes 0 to 5 stand for 5 to 30 minutes in steps of 5, the same lead times that
    // ZOKATimer::notifyIfLeadTime computes. The rows, the caption and the match in
    // NotifivationTimeMenu_MenuAction all come from this function, so they stay alike.
    return QString::number(5 * (index + 1)) + QStringLiteral(" min. ") + AppLang::pref_pop_nottime_before();
}

void QuorlinWindow::showNotificationCaptions(qint32 mode, qint32 leadIndex)
{
    // Values outside the pop-ups' rows leave their captions as they are.
    switch (mode) {
    case 0: m_NotificationMenu->setCaption(AppLang::pref_pop_not_none()); break;
    case 1: m_NotificationMenu->setCaption(AppLang::pref_pop_not_not()); break;
    case 2: m_NotificationMenu->setCaption(AppLang::pref_pop_not_notandsound()); break;
    default: break;
    }
    // Lead indexes 0 to 5 are the six rows added in NotifivationTimeMenu_Open.
    if (leadIndex >= 0 && leadIndex <= 5)
        m_NotifivationTimeMenu->setCaption(leadTimeText(leadIndex));
}

void QuorlinWindow::Event_Open()
{
    shapeWindow(main_window(), main_window_mask());
    GetActualQuorlinInfo();
    // The keyboard starts in the hours field when the window comes to the front (filling the fields
    // disabled them for a moment, which moved the focus away).
    if (m_hoursField->isEnabled())
        m_hoursField->setFocus(Qt::OtherFocusReason);
    if (ZOKATimer* t = timer())
        t->refreshDisplay = true;
    // With nothing left to count, the start button cannot be pressed. Here instance() returns this
    // window, since create() set g_window before calling Event_Open.
    if (readColumn("running_hours") == 0 && readColumn("running_minutes") == 0
        && readColumn("running_seconds") == 0) {
        QuorlinWindow* window = instance();
        window->butActivateQuorlin()->setEnabled(false);
        window->butActivateQuorlin()->Refresh();
    }
}

void QuorlinWindow::GetActualQuorlinInfo()
{
    m_hoursField->setEnabled(false);
    m_minutesField->setEnabled(false);
    m_hoursField->setProgramText(fieldText(readColumn("hours")));
    m_minutesField->setProgramText(fieldText(readColumn("minutes")));

    // No timer counts as stopped. While counting, the fields are locked and the button offers to
    // stop.
    const bool stopped = !timer() || timer()->Mode() == 0;
    // Set after the fields are filled, so the display ends on the running time even where filling
    // a field mirrors the entered value into it.
    m_TimeDisplay->setHours(readColumn("running_hours"));
    m_TimeDisplay->setMinutes(readColumn("running_minutes"));
    m_TimeDisplay->setSeconds(readColumn("running_seconds"));
    m_hoursField->setEnabled(stopped);
    m_minutesField->setEnabled(stopped);
    m_butActivateQuorlin->setCaption(stopped ? AppLang::app_button_enable() : AppLang::app_button_disable());
    m_butActivateQuorlin->Refresh();

    showNotificationCaptions(readColumn("hasNotification"), readColumn("notificationTime"));

    const qint32 type = readColumn("type");
    // Type 0 to 3 selects tab 1 to 4; any other value leaves the tabs and the label as they were.
    if (type >= 0 && type <= 3) {
        m_GradiantCanvas1->TabSelected = type + 1;
        m_GradiantCanvas1->Refresh();
        m_TypeLabel->setText(actionLabel(type));
    }
}

void QuorlinWindow::Show()
{
    showIn(Qt::NonModal);
}

void QuorlinWindow::ShowModal()
{
    showIn(Qt::WindowModal);
}

// A visible window is hidden and shown again only when its modality must change; otherwise it is
// just shown and brought to the front.
void QuorlinWindow::showIn(Qt::WindowModality modality)
{
    if (windowModality() != modality) {
        // The modality of a window can only change while it is hidden.
        if (isVisible())
            hide();
        setWindowModality(modality);
    }
    show();
    bringToFront();
}

void QuorlinWindow::bringToFront()
{
    raise();
    activateWindow();
    // On Wayland raising is not the client's to do: activation goes through the compositor's
    // activation protocol, which Qt uses where the compositor offers it.
    if (WindowSystem::isWayland() && windowHandle())
        windowHandle()->requestActivate();
}

void QuorlinWindow::Close()
{
    close();
}

void QuorlinWindow::closeEvent(QCloseEvent* event)
{
    // Event_Close runs before the close is accepted, and WA_DeleteOnClose then has the window
    // deleted.
    Event_Close();
    event->accept();
}

void QuorlinWindow::Event_Close()
{
    userOpen = false;
    // The timer stops updating a display that is going away.
    if (ZOKATimer* t = timer())
        t->refreshDisplay = false;
    // Cleared at close, so instance() and openForUser make a new window while this one waits for
    // deletion.
    if (g_window == this)
        g_window = nullptr;
}

void QuorlinWindow::AutoButton1_Action()
{
    // Destroyed later (WA_DeleteOnClose defers it): the button's own mouse handling is still running.
    Close();
}

void QuorlinWindow::enableStartStop(bool enabled)
{
    m_butActivateQuorlin->setEnabled(enabled);
    m_butActivateQuorlin->Refresh();
    // Besides the window's own button, startStopEnabledChanged on AppState lets other parts of the
    // program follow the same state.
    if (AppState* state = AppState::current())
        Q_EMIT state->startStopEnabledChanged(enabled);
}

void QuorlinWindow::NotifivationTimeMenu_Open()
{
    m_NotifivationTimeMenu->setHasMenu(true);
    m_NotifivationTimeMenu->setCaption(leadTimeText(0));
    for (int i = 0; i <= 5; ++i)
        m_NotifivationTimeMenu->AddRow(leadTimeText(i));
}

void QuorlinWindow::NotifivationTimeMenu_MenuAction(const QString& text, const QVariant&)
{
    m_NotifivationTimeMenu->setCaption(text);
    // A text that matches no lead time changes the caption but writes nothing.
    for (int i = 0; i <= 5; ++i) {
        if (textEquals(text, leadTimeText(i))) {
            writeColumn("notificationTime", i);
            return;
        }
    }
}

void QuorlinWindow::minutesField_Open()
{
    // Minutes run from 0 to 59 with at most two characters; hours below allow 0 to 9999 and four
    // characters.
    m_minutesField->maxLimit = 59;
    m_minutesField->minLimit = 0;
    m_minutesField->maxTextLen = 2;
}

void QuorlinWindow::minutesField_TextChanged()
{
    // Start/stop is enabled unless both fields read 0: 0:00 disables it and 0:01 enables it. The
    // hours handler applies the same test.
    enableStartStop(!(fieldValue(m_minutesField) == 0 && fieldValue(m_hoursField) == 0));
}

void QuorlinWindow::hoursField_Open()
{
    m_hoursField->maxLimit = 9999;
    m_hoursField->minLimit = 0;
    m_hoursField->maxTextLen = 4;
}

void QuorlinWindow::hoursField_TextChanged()
{
    enableStartStop(!(fieldValue(m_hoursField) == 0 && fieldValue(m_minutesField) == 0));
}

void QuorlinWindow::NotificationMenu_Open()
{
    m_NotificationMenu->setHasMenu(true);
    m_NotificationMenu->setCaption(AppLang::pref_pop_not_none());
    // The rows are none, a divider, notification, and notification with sound; the divider is not
    // a choice.
    m_NotificationMenu->AddRow(AppLang::pref_pop_not_none());
    m_NotificationMenu->AddDivider();
    m_NotificationMenu->AddRow(AppLang::pref_pop_not_not());
    m_NotificationMenu->AddRow(AppLang::pref_pop_not_notandsound());
}

void QuorlinWindow::NotificationMenu_MenuAction(const QString& text, const QVariant&)
{
    m_NotificationMenu->setCaption(text);
    // ZOKATimer::notifyIfLeadTime acts on values 1 and 2: 1 shows the notice and 2 also plays the
    // sound, while 0 shows nothing.
    if (textEquals(text, AppLang::pref_pop_not_none()))
        writeColumn("hasNotification", 0);
    else if (textEquals(text, AppLang::pref_pop_not_not()))
        writeColumn("hasNotification", 1);
    else if (textEquals(text, AppLang::pref_pop_not_notandsound()))
        writeColumn("hasNotification", 2);
}

void QuorlinWindow::AutoButton2_Action()
{
    m_butActivateQuorlin->setCaption(AppLang::app_button_enable());
    m_butActivateQuorlin->Refresh();
    // The reset stops the countdown and puts the entered time back as the running time, with
    // seconds 0, in both the display and the record.
    if (ZOKATimer* t = timer())
        t->stopCountdown();
    m_hoursField->setEnabled(true);
    m_minutesField->setEnabled(true);

    const qint32 hours = fieldValue(m_hoursField);
    const qint32 minutes = fieldValue(m_minutesField);
    m_TimeDisplay->setHours(hours);
    m_TimeDisplay->setMinutes(minutes);
    m_TimeDisplay->setSeconds(0);
    writeColumn("running_hours", hours);
    writeColumn("running_minutes", minutes);
    writeColumn("running_seconds", 0);
    // Re-read from the record just written, so the button follows the fields' hours and minutes;
    // seconds are 0 here.
    enableStartStop(!(readColumn("running_hours") == 0 && readColumn("running_minutes") == 0));
}

void QuorlinWindow::GradiantCanvas1_Open()
{
    // The carriage return is the separator that GradiantCanvas::Event_Open splits on. The tab
    // order follows types 0 to 3 in the order of ZOKATimer's action table: shut down, restart,
    // sleep, log out.
    const QChar cr(13);
    m_GradiantCanvas1->setCaption(AppLang::app_text_shutdown() + cr + AppLang::app_text_restart() + cr
                                  + AppLang::app_text_sleep() + cr + AppLang::app_text_logout());
}

void QuorlinWindow::GradiantCanvas1_Action()
{
    const int tab = m_GradiantCanvas1->TabSelected;
    if (tab < 1 || tab > 4)
        return;
    // Tabs count from 1 and types from 0, so tab 3 writes type 2.
    writeColumn("type", tab - 1);
    m_TypeLabel->setText(actionLabel(tab - 1));
}

void QuorlinWindow::butActivateQuorlin_Open()
{
    m_butActivateQuorlin->setCaption(AppLang::app_button_enable());
}

void QuorlinWindow::butActivateQuorlin_Action()
{
    ZOKATimer* t = timer();
    // The caption says which way the button goes: the disable caption means a countdown is running
    // and a press stops it.
    if (textEquals(m_butActivateQuorlin->Caption(), AppLang::app_button_disable())) {
        m_butActivateQuorlin->setCaption(AppLang::app_button_enable());
        if (t)
            t->stopCountdown();
        m_hoursField->setEnabled(true);
        m_minutesField->setEnabled(true);
        m_butActivateQuorlin->Refresh();
        return;
    }
    // Refuses to start with no running time, because startCountdown reads the running columns
    // through initTime.
    if (readColumn("running_hours") == 0 && readColumn("running_minutes") == 0
        && readColumn("running_seconds") == 0)
        return;
    m_butActivateQuorlin->setCaption(AppLang::app_button_disable());
    if (t)
        t->startCountdown();
    m_hoursField->setEnabled(false);
    m_minutesField->setEnabled(false);
    m_butActivateQuorlin->Refresh();
}

void QuorlinWindow::showRemainingTime(qint32 hours, qint32 minutes, qint32 seconds)
{
    m_TimeDisplay->setHours(hours);
    m_TimeDisplay->setMinutes(minutes);
    m_TimeDisplay->setSeconds(seconds);
}

void QuorlinWindow::followCountdownEnd(qint32 hours, qint32 minutes)
{
    // Seconds are 0 because the countdown went back to the whole hours and minutes entered, as
    // ZOKATimer's ended signal reports them.
    showRemainingTime(hours, minutes, 0);
    m_butActivateQuorlin->setCaption(AppLang::app_button_enable());
    m_butActivateQuorlin->Refresh();
    m_hoursField->setEnabled(true);
    m_minutesField->setEnabled(true);
}

void QuorlinWindow::followTemplateStart(qint32 hours, qint32 minutes, bool show)
{
    // Puts the controls into the counting state for a countdown started elsewhere, using the
    // values already in the record.
    showNotificationCaptions(readColumn("hasNotification"), readColumn("notificationTime"));
    m_hoursField->setEnabled(false);
    m_minutesField->setEnabled(false);
    m_butActivateQuorlin->setCaption(AppLang::app_button_disable());
    m_butActivateQuorlin->setEnabled(true);
    m_butActivateQuorlin->Refresh();
    // The fields' own change handling writes the same time into the record and the time display.
    m_hoursField->setProgramText(QString::number(hours));
    m_minutesField->setProgramText(QString::number(minutes));

    // When show is false the window closes, and Event_Close clears userOpen and g_window.
    if (show) {
        userOpen = true;
        Show();
    } else {
        Close();
    }
}

// fieldType 0 is hours and any other value is minutes. The entered time is written with seconds 0.
// Only typed values are also copied to the running time, so the next start counts from what the
// user typed, while a field filled by the program leaves a countdown's remaining time alone.
void QuorlinWindow::mirrorField(int fieldType, qint32 value, bool typed)
{
    // The fields are created before the display in CreateControls, so this check covers a value
    // mirrored before the display exists.
    if (m_TimeDisplay) {
        if (fieldType == 0)
            m_TimeDisplay->setHours(value);
        else
            m_TimeDisplay->setMinutes(value);
        m_TimeDisplay->setSeconds(0);
    }
    ZOKARestoloClass* item = record();
    if (!item)
        return;
    const QString part = fieldType == 0 ? QStringLiteral("hours") : QStringLiteral("minutes");
    item->setActualRestoloValue(part, value);
    item->setActualRestoloValue(QStringLiteral("seconds"), qint32(0));
    if (typed) {
        item->setActualRestoloValue(QStringLiteral("running_") + part, value);
        item->setActualRestoloValue(QStringLiteral("running_seconds"), qint32(0));
    }
}

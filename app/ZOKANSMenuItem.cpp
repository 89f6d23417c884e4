/*
 * The status menu's entries are QActions whose triggered signal runs Event_Action, which picks a
 * command from the entry's tag: fixed tags 1, 2 and 96 to 100 open windows, start or stop the
 * countdown, or quit; tags 101 to 410 ending in 01 to 10 start a preset; tags from 1000 up start
 * the template whose id is the tag minus 1000. Titles are stored with each "&" doubled, and Title
 * undoes that, so comparisons see the text as given. The start/stop entry switches its own
 * caption, the window's button, the time fields and the timer's mode together.
 */
#include "app/ZOKANSMenuItem.h"
#include "app/App.h"
#include "core/AppLang.h"
#include "core/Helper.h"
#include "core/ZOKARestoloClass.h"
#include "core/ZOKATimer.h"
#include "controls/GradiantCanvas.h"
#include "controls/MyTextField.h"
#include "mainwindow/QuorlinWindow.h"
#include "platform/DesktopOpener.h"
#include "platform/SqliteDb.h"
#include "platform/StatusItem.h"
#include "platform/TextEquality.h"
#include "preferences/PrefWindow.h"
#include "service/ServiceWindow.h"
#include "service/ZOKAAboutBox.h"

#include <QCoreApplication>
#include <QMenu>
#include <QTextDocument>
#include <QUrl>
#include <limits>

ZOKANSMenuItem::ZOKANSMenuItem(QObject* parent)
    : QAction(parent)
{
    // Every choice of the entry, from whatever menu holds it, goes through Event_Action and so
    // through its tag.
    connect(this, &QAction::triggered, this, [this] { Event_Action(); });
}

ZOKANSMenuItem* ZOKANSMenuItem::CreateSeparator(QObject* parent)
{
    auto* separator = new ZOKANSMenuItem(parent);
    separator->setSeparator(true);
    return separator;
}

QString ZOKANSMenuItem::Title() const
{
    QString title = text();
    // Undoes setTitle's doubling: an entry set to "A & B" holds "A && B" and reports "A & B", so
    // it can be compared with row text and language strings.
    return title.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

void ZOKANSMenuItem::setTitle(const QString& title)
{
    // A single "&" would mark the next letter as a shortcut and vanish from the title.
    QString escaped = title;
    setText(escaped.replace(QLatin1Char('&'), QStringLiteral("&&")));
}

QMenu* ZOKANSMenuItem::submenu() const
{
    return menu<QMenu*>();
}

void ZOKANSMenuItem::setSubmenu(QMenu* submenu)
{
    setMenu(submenu);
}

void ZOKANSMenuItem::setToolTip(const QString& text)
{
    // The text as given is kept apart from what Qt shows, so the toolTip getter returns it
    // unconverted.
    m_toolTip = text;
    // Tool tips take anything that looks like markup as rich text; notes are shown as typed. Plain notes
    // stay as they are: a menu of thousands of templates need not carry a marked-up copy of each.
    QAction::setToolTip(Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text);
}

namespace {

void setStartStopButton(const QString& caption)
{
    GradiantCanvas* button = QuorlinWindow::instance()->butActivateQuorlin();
    button->setCaption(caption);
    button->Refresh();
}

void setTimeFieldsEnabled(bool enabled)
{
    QuorlinWindow::instance()->hoursField()->setEnabled(enabled);
    QuorlinWindow::instance()->minutesField()->setEnabled(enabled);
}

// A window opened only for the updates goes again.
void closeUnlessUserOpened()
{
    QuorlinWindow* window = QuorlinWindow::instance();
    if (!window->userOpen)
        window->Close();
}

// The entry's title, not the timer's mode, picks the direction: the enable text starts, any other
// title stops. Starting needs a record whose running hours, minutes or seconds are not all zero;
// otherwise the menu, button and timer stay as they were.
void startOrStop(ZOKANSMenuItem* entry)
{
    class App* app = App();
    if (textEquals(entry->Title(), AppLang::app_enable_text())) {
        ZOKARestoloClass* record = app->actualQuorlinItem;
        if (!record)
            return;
        const auto running = [record](const char* key) {
            return record->getActualRestoloValue(QLatin1String(key), qint32(0));
        };
        if (running("running_hours") == 0 && running("running_minutes") == 0 && running("running_seconds") == 0)
            return;
        entry->setTitle(AppLang::app_disable_text());
        setStartStopButton(AppLang::app_button_disable());
        if (app->QuorlinTimer) {
            app->QuorlinTimer->initTime();
            app->QuorlinTimer->setMode(2);
        }
        setTimeFieldsEnabled(false);
        closeUnlessUserOpened();
    } else {
        entry->setTitle(AppLang::app_enable_text());
        setStartStopButton(AppLang::app_button_enable());
        if (app->QuorlinTimer)
            app->QuorlinTimer->setMode(0);
        // Stopping also clears the text beside the tray icon.
        if (app->statusItem)
            app->statusItem->setTitle(QString());
        setTimeFieldsEnabled(true);
        closeUnlessUserOpened();
    }
}

// Tag 100 × (type + 1) + n: the n-th preset of that action, 10 to 180 minutes.
void startPreset(qint32 tag)
{
    // In the same order as the preset titles in the status menu, place 1 to 10.
    static const qint32 kMinutes[10] = {10, 20, 30, 40, 50, 60, 90, 120, 150, 180};
    // Tag 307 gives type 2 and kMinutes[6] = 90, started as 1 hour 30 minutes.
    const qint32 type = tag / 100 - 1;
    const qint32 total = kMinutes[tag % 100 - 1];
    Helper::StartQuorlinFromTemplate(total / 60, total % 60, type, false, QString(), 0, 0);
}

bool isPresetTag(qint64 tag)
{
    // Keeps the type at 0 to 3 and the index into kMinutes at 0 to 9: tag 410 is the tenth preset
    // of type 3, tag 200 is refused.
    return tag >= 101 && tag <= 410 && tag % 100 >= 1 && tag % 100 <= 10;
}

void startTemplate(qint64 id)
{
    SqliteDb* db = App()->TemplateDB.get();
    auto rows = db ? db->select(QStringLiteral("SELECT * FROM quorlin_templates WHERE quorlin_id = ?"), {QVariant(id)})
                   : nullptr;
    if (!rows || !rows->next())
        return;
    // Positions count from 1: column(2) reads rows->integer(1).
    const auto column = [&rows](int position) { return rows->integer(position - 1); };
    const qint64 hours = column(2), minutes = column(3), type = column(4), notification = column(5),
                 leadTime = column(9);
    // Only what the template editor can store is started: anything else, written into the file from
    // outside, would start a countdown that the engine cannot carry out or end.
    if (hours < 0 || hours > 9999 || minutes < 0 || minutes > 59 || type < 0 || type > 3 || notification < 0
        || notification > 3 || leadTime < 0 || leadTime > 5)
        return;
    // Notification 2 or 3 gives mode 1 or 2; 0 and 1 give mode 0.
    const qint32 mode = notification > 1 ? qint32(notification - 1) : 0;
    // Clamped to -1 up to the largest qint32 first, so the cast cannot wrap a stored 64-bit value.
    const QString sound = Helper::findSound(qint32(qBound(qint64(-1), column(6), qint64(std::numeric_limits<qint32>::max()))));
    Helper::StartQuorlinFromTemplate(qint32(hours), qint32(minutes), qint32(type), true, sound, mode, qint32(leadTime));
}

} // namespace

void ZOKANSMenuItem::Event_Action()
{
    // A tag matching no branch, such as a separator's 0, does nothing.
    const qint64 command = tag();
    if (command == 1)
        App()->showMainWindow();
    else if (command == 2)
        startOrStop(this);
    else if (command == 96)
        ZOKAAboutBox::instance()->Show();
    else if (command == 97)
        ServiceWindow::instance()->Show();
    else if (command == 98)
        DesktopOpener::openOrSay(QUrl(App::websiteAddress()));
    else if (command == 99)
        PrefWindow::instance()->Show();
    else if (command == 100)
        App::Quit();
    else if (isPresetTag(command))
        startPreset(qint32(command));
    // Tags below 1000 never get here, so at most one command runs per choice; a template tag is
    // its id + 1000, so subtracting 1000 gives the id back.
    if (command >= 1000)
        startTemplate(command - 1000);
}

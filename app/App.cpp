#include "app/App.h"
#include "core/AppLang.h"
#include "core/Helper.h"
#include "core/Keys.h"
#include "app/MenuBar1.h"
#include "core/Preferences.h"
#include "app/ZOKAEvent.h"
#include "core/ZOKARestoloClass.h"
#include "core/ZOKATimer.h"
#include "controls/MyTextField.h"
#include "mainwindow/NotificationWindow.h"
#include "mainwindow/QuorlinWindow.h"
#include "platform/MessageDialog.h"
#include "platform/SqliteDb.h"
#include "platform/SystemInformation.h"
#include "platform/StatusItem.h"
#include "platform/UnixSignals.h"
#include "platform/WindowMenuBar.h"
#include "update/UpdateWindow.h"
#include "core/UpdaterEngine.h"

#include <QAction>
#include <QDateTime>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSessionManager>

namespace {
class App* g_app = nullptr;
}

class App* App()
{
    return g_app;
}

void setCurrentApp(class App* app)
{
    g_app = app;
    AppState::setCurrent(app);
}

App::App()
{
    WindowMenuBar::setProvider([](QWidget* window) { MenuBar1()->addTo(window); });
    WindowMenuBar::setOpener(&MenuBar1::openMenu);
    SystemInformation::setWidgetCounter([] {
        return qobject_cast<QApplication*>(QCoreApplication::instance()) ? qint64(QApplication::allWidgets().size()) : 0;
    });
    connectUpdaterEngine();
    // Only the entry of the template changed changes: the rest of the menu, and what the panel knows of
    // it, stays. Without a known id every template entry is brought in line.
    connect(this, &AppState::templateChanged, this, &App::UpdateUserTemplateEntry);
    connect(this, &AppState::templatesChanged, this, &App::UpdateUserTemplateMenu);
    connect(this, &AppState::startedFromTemplate, this, [this](qint32 hours, qint32 minutes, bool showWindow) {
        if (QAction* startStop = startStopItem())
            startStop->setEnabled(true);
        // A window that is not open and is not to be shown is left unbuilt: it fills itself from the
        // record when it next opens.
        if (QuorlinWindow* window = showWindow ? QuorlinWindow::instance() : QuorlinWindow::existing())
            window->followTemplateStart(hours, minutes, showWindow);
    });
    connect(this, &AppState::notificationWindowRequested, this, [](const QString& title, const QString& message) {
        NotificationWindow::instance()->MessageLabel()->setText(title);
        NotificationWindow::instance()->timeLabel()->setText(message);
        NotificationWindow::instance()->Show();
    });
    // Not modal: the tray and the other windows go on answering while it is shown.
    connect(this, &AppState::failureWindowRequested, this, [](const QString& title, const QString& message) {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("ZOKA Restolo"), title, QMessageBox::Ok);
        box->setInformativeText(message);
        MessageDialog::show(box);
    });
    connect(this, &AppState::startStopEnabledChanged, this, [this](bool enabled) {
        if (QAction* startStop = startStopItem())
            startStop->setEnabled(enabled);
    });
}

App::~App()
{
    delete statusMenu;
    if (g_app == this)
        g_app = nullptr;
}

void App::connectUpdaterEngine()
{
    UpdaterEngine::showUpdate = [](const QString& version, const QString& notes, const QString& url, qint32 length,
                                   const QString& md5, const QString& appname) {
        UpdateWindow::instance()->Init(version, notes, url, length, md5, appname);
    };
    UpdaterEngine::isDownloading = [] {
        const UpdateWindow* window = UpdateWindow::existing();
        return window && window->isDownloading();
    };
    UpdaterEngine::showError = [](const QString& message) {
        // Transient for the window that asked: the update window during its download, else the
        // window in front (the preferences' Check Now); none for a check from the panel menu.
        QWidget* owner = UpdateWindow::existing();
        if (!owner || !owner->isVisible())
            owner = QApplication::activeWindow();
        QMessageBox box(owner);
        box.setIcon(QMessageBox::Warning);
        box.setText(message);
        box.setStandardButtons(QMessageBox::Ok);
        MessageDialog::run(box);
    };
}

void App::followCore()
{
    ZOKATimer* timer = QuorlinTimer;
    // The end of a countdown goes back to the time the user entered: the window's fields while it is open.
    timer->enteredTime = []() -> std::optional<std::pair<qint32, qint32>> {
        QuorlinWindow* window = QuorlinWindow::existing();
        if (!window)
            return std::nullopt;
        return std::pair(qint32(MyTextField::numericValue(window->hoursField()->Text())),
                         qint32(MyTextField::numericValue(window->minutesField()->Text())));
    };
    connect(timer, &ZOKATimer::ticked, this, [this, timer](qint32 hours, qint32 minutes, qint32 seconds) {
        if (timer->refreshDisplay) {
            if (QuorlinWindow* window = QuorlinWindow::existing())
                window->showRemainingTime(hours, minutes, seconds);
        }
        const bool showTime = Preferences::prefData.value(QStringLiteral("statusitem_time")).toBool()
            && Preferences::prefData.value(QStringLiteral("statusitem_show")).toBool();
        if (statusItem)
            statusItem->setTitle(showTime ? QLatin1Char(' ') + Helper::CreateTimeString(hours, minutes, seconds)
                                          : QString());
    });
    connect(timer, &ZOKATimer::started, this, [this] {
        if (QAction* startStop = startStopItem())
            startStop->setText(AppLang::app_disable_text());
    });
    connect(timer, &ZOKATimer::stopped, this, [this] {
        if (statusItem)
            statusItem->setTitle(QString());
        if (QAction* startStop = startStopItem())
            startStop->setText(AppLang::app_enable_text());
    });
    connect(timer, &ZOKATimer::ended, this, [](qint32 hours, qint32 minutes) {
        if (QuorlinWindow* window = QuorlinWindow::existing())
            window->followCountdownEnd(hours, minutes);
    });
}

QAction* App::startStopItem() const
{
    return items.size() > 1 ? items.at(1) : nullptr;
}

void App::Event_Open()
{
    statusItem = new StatusItem(this);
    CreateQuorlinTemplateDB();
    actualQuorlinItem = new ZOKARestoloClass();
    actualQuorlinItem->load();
}

void App::Event_NewDocument()
{
    CreateStatusMenu();
    Preferences::init();
    initGrowlFrameWork();

    QuorlinTimer = new ZOKATimer(this);
    QuorlinTimer->setMode(0);
    QuorlinTimer->setPeriod(1000);
    followCore();

    appEvent = new ZOKAEvent(this);
    appEvent->init();
    Keys::initHotKey();
    Keys::registerHotKey();

    // Update check: always while the first-run question is unanswered, otherwise when the interval
    // since the last check has passed.
    if (Preferences::prefData.value(QStringLiteral("first_run")).toBool()) {
        UpdaterEngine::Init(updateFeedAddress(), QString(), true);
    } else {
        const QDateTime lastCheck = Preferences::prefData.value(QStringLiteral("SULastCheckTime")).toDateTime();
        const double interval = Preferences::prefData.value(QStringLiteral("SUScheduledCheckInterval")).toDouble();
        const qint64 elapsed = QDateTime::currentDateTime().toSecsSinceEpoch() - lastCheck.toSecsSinceEpoch();
        // Every check writes its time: none stored means none has ever run.
        const bool neverChecked = !Preferences::getPrefDateValue(QStringLiteral("SULastCheckTime"), QDateTime()).isValid();
        if (neverChecked || interval < double(elapsed))
            UpdaterEngine::Init(updateFeedAddress(), QString(), true);
    }

    if (Preferences::prefData.value(QStringLiteral("first_run")).toBool()
        && !UpdaterEngine::automaticallyCheckForUpdates())
        askFirstRunQuestion();

    // Without a tray (none yet at login on many desktops) the timer window keeps the program in reach.
    if (Preferences::prefData.value(QStringLiteral("mainWindow")).toBool() || !statusItem->isInTray())
        showMainWindow();
}

void App::showMainWindow()
{
    QuorlinWindow::openForUser(false);
}

void App::askFirstRunQuestion()
{
    QMessageBox box;
    box.setIcon(QMessageBox::Question);
    box.setText(AppLang::update_message_message());
    box.setInformativeText(AppLang::update_message_description());
    QPushButton* check = box.addButton(AppLang::update_message_check_update(), QMessageBox::ActionRole);
    QPushButton* dontCheck = box.addButton(AppLang::update_message_not_check(), QMessageBox::ActionRole);
    box.setDefaultButton(check);

    QAbstractButton* answer = MessageDialog::run(box);
    if (answer == check) {
        Preferences::setPrefBooleanValue(QStringLiteral("first_run"), false);
        UpdaterEngine::setAutomaticallyCheckForUpdates(true);
    } else if (answer == dontCheck) {
        Preferences::setPrefBooleanValue(QStringLiteral("first_run"), false);
        UpdaterEngine::setAutomaticallyCheckForUpdates(false);
    }
}

void App::Quit()
{
    // Asked first, so that open windows close and save what they hold (the template being edited).
    QCoreApplication::quit();
    // A modal question refuses to close and so stops that quit: then every event loop, the dialog's
    // too, is ended outright. After a quit that went through this changes nothing.
    QCoreApplication::exit(0);
}

void App::setUpRun(QGuiApplication& application, UnixSignals* signals)
{
    MenuBar1();
    setCurrentApp(this);
    bindMenuHandlers(this);
    connectWaysOut(application, signals);
}

void App::connectWaysOut(QGuiApplication& application, UnixSignals* signals)
{
    connect(&application, &QCoreApplication::aboutToQuit, this, &App::Event_Close);
    // The desktop session is ending: save now, the session manager may not wait for a clean quit.
    connect(&application, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { Event_Close(); });
    if (signals)
        connect(signals, &UnixSignals::terminationRequested, this, [] { Quit(); });
    // Once the installer is open the program leaves as the Quit command does.
    UpdateWindow::setQuitProgram(&App::Quit);
}

void App::Event_Close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (actualQuorlinItem) {
        actualQuorlinItem->setActualRestoloValue("isEnabled", false);
        // The record first: the settings may have an error to say, and nothing said may stand before it.
        actualQuorlinItem->updateActualQuorlinDB();
    }
    Preferences::savePreferences();
}

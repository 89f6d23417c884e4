#include "core/App.h"
#include "core/AppLang.h"
#include "core/Keys.h"
#include "core/Preferences.h"
#include "core/ZOKAEvent.h"
#include "core/ZOKARestoloClass.h"
#include "core/ZOKATimer.h"
#include "mainwindow/QuorlinWindow.h"
#include "platform/MakerAddress.h"
#include "platform/MessageDialog.h"
#include "platform/SqliteDb.h"
#include "platform/StatusItem.h"
#include "platform/UnixSignals.h"
#include "update/UpdateWindow.h"
#include "update/UpdaterEngine.h"

#include <QAction>
#include <QDateTime>
#include <QGuiApplication>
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
}

App::App() = default;

App::~App()
{
    delete statusMenu;
    delete actualQuorlinItem;
    delete TemplateDB;
    if (g_app == this)
        g_app = nullptr;
}

QAction* App::startStopItem() const
{
    return items.size() > 1 ? items.at(1) : nullptr;
}

QString App::updateFeedAddress()
{
    // What is downloaded here may be run: HTTPS, plain http only to this computer.
    return MakerAddress::secureBase("RESTOLO_UPDATE_HOST", "updates.zoka-software.com").toString()
        + QStringLiteral("/ZOKARestoloUpdates.xml");
}

QString App::websiteAddress()
{
    return MakerAddress::base("RESTOLO_WEBSITE_HOST", "http://www.zoka-software.com").toString();
}

QString App::helpdeskAddress()
{
    return MakerAddress::base("RESTOLO_HELPDESK_HOST", "http://helpdesk.zoka-software.com").toString();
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
    if (actualQuorlinItem)
        actualQuorlinItem->setActualRestoloValue("isEnabled", false);
    Preferences::savePreferences();
    if (actualQuorlinItem)
        actualQuorlinItem->updateActualQuorlinDB();
}

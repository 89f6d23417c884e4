#pragma once
#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QGuiApplication;
class QMenu;
class UnixSignals;
class SqliteDb;
class StatusItem;
class NotificationService;
class ZOKAEvent;
class ZOKANSMenuItem;
class ZOKARestoloClass;
class ZOKATimer;

// The one application object: it holds the state that the whole program shares for the run and
// carries the launch (Event_Open, Event_NewDocument) and quit (Event_Close) handling.
class App : public QObject {
    Q_OBJECT
public:
    App();
    ~App() override;

    ZOKAEvent* appEvent = nullptr;
    QString dbFile;
    NotificationService* growlItem = nullptr;
    bool isGrowlInstalled = false;
    ZOKANSMenuItem* item = nullptr;
    // Every status-menu entry in build order, separators and submenu parents included; element 1 is the
    // start/stop entry of the menu shown.
    QList<QAction*> items;
    QString prefFolder;
    ZOKATimer* QuorlinTimer = nullptr;
    StatusItem* statusItem = nullptr;
    QMenu* statusMenu = nullptr;
    QMenu* submenu = nullptr;
    QMenu* subsubMenu1 = nullptr;
    QMenu* subsubMenu2 = nullptr;
    QMenu* subsubMenu3 = nullptr;
    QMenu* subsubMenu4 = nullptr;
    SqliteDb* TemplateDB = nullptr;
    QMenu* templateSubMenu = nullptr;
    ZOKARestoloClass* actualQuorlinItem = nullptr;

    // The start/stop entry (element 1 of items), or nullptr while no menu is built.
    QAction* startStopItem() const;

    // Shows the main timer window as opened by the user.
    void showMainWindow();

    void Event_Open();
    void Event_NewDocument();
    // Runs once per run, on whichever way out comes first.
    void Event_Close();
    // Ends the run, also while a modal dialog is open; Event_Close saves on the way out.
    static void Quit();
    // Wires every way out to Event_Close: the end of the event loop, the desktop session's save
    // request, and SIGTERM, SIGINT or SIGHUP (signals may be nullptr).
    void connectWaysOut(QGuiApplication& application, UnixSignals* signals);

    bool _BearbeitenAboutZOKARestolo_Action();
    bool _BearbeitenSettings_Action();
    bool _HelpZOKAServiceCenter_Action();
    bool _HelpVisitourWebsite_Action();
    bool _HelpVisitHelpdesk_Action();
    bool _WindowShowRestolo_Action();
    bool _HelpCheckforUpdate_Action();

    void CreateStatusMenu();
    void CreateMainMenu();
    void CreatePresetSubMenu();
    void CreateUserTemplateMenu();
    // Brings the template submenu of the menu shown in line with the templates table, leaving every
    // other entry as it is (builds the whole menu when none of the usual shape stands).
    void UpdateUserTemplateMenu();
    // The same for the one template with the given id: its entry is added, retitled or removed.
    void UpdateUserTemplateEntry(qint64 id);
    void CreateQuorlinTemplateDB();
    void initGrowlFrameWork();

    // The address of the update feed: the maker's update host (RESTOLO_UPDATE_HOST overrides it).
    static QString updateFeedAddress();
    // The maker's website and help desk (RESTOLO_WEBSITE_HOST, RESTOLO_HELPDESK_HOST override the hosts).
    static QString websiteAddress();
    static QString helpdeskAddress();

protected:
    void CreateLogOffMenu();
    void CreateRestartMenu();
    void CreateShutDownMenu();
    void CreateSleepMenu();

private:
    void askFirstRunQuestion();
    bool m_closed = false;
};

// The application object of the run; never nullptr from the end of process start-up on.
class App* App();
// Makes the given object the one App() returns (the program does this once; tests once per case).
void setCurrentApp(class App* app);

#pragma once
#include "core/AppState.h"

#include <QList>
#include <QString>

class QAction;
class QGuiApplication;
class QMenu;
class UnixSignals;
class StatusItem;
class ZOKAEvent;
class ZOKANSMenuItem;

// The one application object: it holds the state that the whole program shares for the run (the
// core's part in AppState), the status menu, and carries the launch (Event_Open, Event_NewDocument) and
// quit (Event_Close) handling. It is the one place that connects the core to the windows.
class App : public AppState {
    Q_OBJECT
public:
    App();
    ~App() override;

    ZOKAEvent* appEvent = nullptr;
    ZOKANSMenuItem* item = nullptr;
    // Every status-menu entry in build order, separators and submenu parents included; element 1 is the
    // start/stop entry of the menu shown.
    QList<QAction*> items;
    StatusItem* statusItem = nullptr;
    QMenu* statusMenu = nullptr;
    QMenu* submenu = nullptr;
    QMenu* subsubMenu1 = nullptr;
    QMenu* subsubMenu2 = nullptr;
    QMenu* subsubMenu3 = nullptr;
    QMenu* subsubMenu4 = nullptr;
    QMenu* templateSubMenu = nullptr;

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
    // What main() sets up around this object before the launch: the menu bar and its handlers, this as
    // the current application, and the ways out. Benchmarks that run the program as main() builds it
    // call it too.
    void setUpRun(QGuiApplication& application, UnixSignals* signals);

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

    // Lets the windows and the status menu follow the countdown timer (QuorlinTimer); once it is made.
    void followCore();
    // Lets the update engine show the update window and its error messages.
    static void connectUpdaterEngine();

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

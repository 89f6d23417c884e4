#pragma once
#include <QObject>
#include <QString>
#include <memory>

class NotificationService;
class SqliteDb;
class ZOKARestoloClass;
class ZOKATimer;

// What the whole program shares for the run, without a widget: the countdown record, the countdown
// timer, the template database and the notification service. The application object (app/App) is one;
// the core reaches it through current(). The core says here what changed, and the application object
// passes it on to the windows and the status menu.
class AppState : public QObject {
    Q_OBJECT
public:
    AppState();
    ~AppState() override;

    // The state of the run, or nullptr before the application object is made current.
    static AppState* current();
    static void setCurrent(AppState* state);

    QString dbFile;
    NotificationService* growlItem = nullptr;
    bool isGrowlInstalled = false;
    QString prefFolder;
    ZOKATimer* QuorlinTimer = nullptr;
    // Owned: opened by CreateQuorlinTemplateDB, closed with the state.
    std::unique_ptr<SqliteDb> TemplateDB;
    ZOKARestoloClass* actualQuorlinItem = nullptr;

    void CreateQuorlinTemplateDB();
    void initGrowlFrameWork();

    // The address of the update feed: the maker's update host (RESTOLO_UPDATE_HOST overrides it).
    static QString updateFeedAddress();
    // The maker's website and help desk (RESTOLO_WEBSITE_HOST, RESTOLO_HELPDESK_HOST override the hosts).
    static QString websiteAddress();
    static QString helpdeskAddress();

Q_SIGNALS:
    // The template of that id was added, removed or saved.
    void templateChanged(qint64 id);
    // The templates were read again as a whole (a write failed).
    void templatesChanged();
    // A preset or template started a countdown of that time; showWindow: the timer window is to be shown.
    void startedFromTemplate(qint32 hours, qint32 minutes, bool showWindow);
    // A notification that the desktop's service does not take, for the program's own window.
    void notificationWindowRequested(const QString& title, const QString& message);
    // A failure that the desktop's notification service does not take, for a message window.
    void failureWindowRequested(const QString& title, const QString& message);
    // Whether the entered time allows a start (the timer window's fields say so as they change).
    void startStopEnabledChanged(bool enabled);
};

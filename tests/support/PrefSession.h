#pragma once
#include "support/TestApp.h"

#include <QJsonObject>
#include <QStringList>

class PrefWindow;
class QComboBox;

// One run of the program as the preferences window sees it: fresh folders with a settings file, the
// settings read from it, the hot key of the settings registered, and an application object with its
// templates database and status menu.
class PrefSession {
public:
    explicit PrefSession(const QJsonObject& settings = QJsonObject());
    ~PrefSession();
    PrefSession(const PrefSession&) = delete;
    PrefSession& operator=(const PrefSession&) = delete;

    class App* app() const { return m_app.app; }
    const TestFolders& folders() const { return m_app.folders(); }
    // Opens the window as the Preferences command does and waits until it is on screen.
    PrefWindow* open();
    // Closes the window as its close button does and lets it go.
    void closeWindow();
    // Quits and starts again: the window closed, the settings and templates read anew from their files.
    void restart();

    QJsonObject storedSettings() const;
    QByteArray settingsFileBytes() const;
    // The titles and notes of the status menu's template entries, in menu order.
    QStringList menuTemplateTitles() const;
    QStringList menuTemplateNotes() const;

private:
    void launch();
    TestApp m_app;
};

// Clicks a toolbar item of the window (by its name) the way the user does.
void clickToolItem(PrefWindow* window, const char* name);
// Waits until a page switch has finished (on the given page).
bool waitForSwitch(PrefWindow* window);
bool waitForPage(PrefWindow* window, int page);
// Chooses a pop-up row as the user does: opens the pop-up and picks the row.
void chooseRow(QComboBox* menu, int row);

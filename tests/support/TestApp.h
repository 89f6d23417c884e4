#pragma once
#include <QString>
#include "support/TestFolders.h"
#include <utility>
#include <initializer_list>

class App;
class QAction;
class ZOKARestoloClass;
class ZOKATimer;

// A real application object for a test case: its own XDG folders so that parallel test programs never
// share a record file, a loaded countdown record, a stopped countdown timer and a status
// menu whose element 1 is the start/stop entry. Closes the windows it leaves behind and destroys them.
class TestApp {
public:
    TestApp();
    ~TestApp();
    TestApp(const TestApp&) = delete;
    TestApp& operator=(const TestApp&) = delete;

    class App* app = nullptr;
    // Quits the application object as the program does and starts a new one in the same folders, so
    // that what it stored is read back from its files.
    void restart();
    ZOKARestoloClass* record() const;
    ZOKATimer* timer() const;
    QAction* startStop() const;

    // Writes integer columns of the record.
    void set(std::initializer_list<std::pair<const char*, int>> columns);
    int get(const char* column) const;

    const TestFolders& folders() const { return m_folders; }

private:
    void start();
    void stop();
    TestFolders m_folders;
};

// Runs deferred deletions now, so that closed windows are really gone.
void flushDeferredDeletes();

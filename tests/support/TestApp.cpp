/*
 * Builds a full App for a test case and tears it down again. start() makes the App, registers it
 * as current and opens it, then gives it a new timer in mode 0 with a 1000 ms period, follows the
 * core and adds three menu items. stop() closes the timer and notification windows, runs pending
 * deletes, deletes the App and clears the current pointer.
 */
#include "support/TestApp.h"
#include "app/App.h"
#include "core/ZOKARestoloClass.h"
#include "core/ZOKATimer.h"
#include "mainwindow/NotificationWindow.h"
#include "mainwindow/QuorlinWindow.h"

#include <QAction>
#include <QCoreApplication>

TestApp::TestApp()
{
    start();
}

TestApp::~TestApp()
{
    stop();
}

void TestApp::restart()
{
    // Event_Close runs only here and not in stop(), so only a restart goes through the program's
    // own quit path before the new App reads the same folders.
    app->Event_Close();
    stop();
    start();
}

void TestApp::start()
{
    app = new class App;
    setCurrentApp(app);
    app->Event_Open();
    app->QuorlinTimer = new ZOKATimer(app);
    app->QuorlinTimer->setMode(0);
    app->QuorlinTimer->setPeriod(1000);
    app->followCore();
    for (int i = 0; i < 3; ++i)
        app->items.append(new QAction(QStringLiteral("item %1").arg(i), app));
}

void TestApp::stop()
{
    if (QuorlinWindow* window = QuorlinWindow::existing())
        window->Close();
    if (NotificationWindow* window = NotificationWindow::existing())
        window->Close();
    // Deferred deletes run before the App is deleted, so the windows closed above are gone first.
    flushDeferredDeletes();
    delete app;
    setCurrentApp(nullptr);
}

ZOKARestoloClass* TestApp::record() const
{
    return app->actualQuorlinItem;
}

ZOKATimer* TestApp::timer() const
{
    return app->QuorlinTimer;
}

QAction* TestApp::startStop() const
{
    return app->startStopItem();
}

void TestApp::set(std::initializer_list<std::pair<const char*, int>> columns)
{
    for (const auto& [name, value] : columns)
        record()->setActualRestoloValue(QString::fromLatin1(name), qint32(value));
}

int TestApp::get(const char* column) const
{
    return record()->getActualRestoloValue(QString::fromLatin1(column), qint32(0));
}

void flushDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

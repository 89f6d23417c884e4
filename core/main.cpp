/*
 * Sets the application's identity, exits with status 1 when another instance already runs,
 * installs translations, and builds the App with its menu bar and handlers. It then ties the
 * application's quit paths and Unix signals to the App and starts the event loop.
 */
#include "core/App.h"
#include "core/Lang.h"
#include "core/MenuBar1.h"
#include "platform/SingleInstance.h"
#include "platform/UnixSignals.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZOKA Restolo"));
    QApplication::setApplicationVersion(QStringLiteral(RESTOLO_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("tarnwick.com"));
    QApplication::setDesktopFileName(QStringLiteral("zoka-restolo"));
    // A tray program: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (!instance.acquire()) {
        std::fprintf(stderr, "zoka-restolo: ZOKA Restolo is already running.\n");
        return 1;
    }

    installTranslations();

    class App app;
    MenuBar1();
    setCurrentApp(&app);
    bindMenuHandlers(&app);

    UnixSignals signals;
    app.connectWaysOut(application, &signals);

    // A zero-delay single shot runs only once exec() has started the event loop, so the App opens
    // its first document inside a running loop.
    QTimer::singleShot(0, &app, [&app] {
        app.Event_Open();
        app.Event_NewDocument();
    });
    return application.exec();
}

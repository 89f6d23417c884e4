#include "app/App.h"
#include "core/Lang.h"
#include "core/Pictures.h"
#include "platform/ExitGuard.h"
#include "platform/RunningCopy.h"
#include "platform/SessionBusWatch.h"
#include "platform/SingleInstance.h"
#include "platform/UnixSignals.h"
#include "platform/WindowIcon.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <malloc.h>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZOKA Restolo"));
    QApplication::setApplicationVersion(QStringLiteral(RESTOLO_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("tarnwick.com"));
    QApplication::setDesktopFileName(QStringLiteral("zoka-restolo"));
    // The same picture as the menu entry's, in the window switcher and on every window.
    WindowIcon windowIcon(program_icon);
    // A tray program: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (!instance.acquire()) {
        // Started again (from its menu entry, or many times at once): the running copy shows its window,
        // this one writes nothing. Only a copy that has gone leaves the lock to this one.
        switch (RunningCopy::handOver([&instance] { return instance.acquire(); })) {
        case RunningCopy::HandOver::Shown:
            return 0;
        case RunningCopy::HandOver::NoAnswer:
            std::fprintf(stderr,
                         "zoka-restolo: another copy is running (it holds %s) but does not answer; "
                         "not starting a second one.\n",
                         qPrintable(instance.lockPath()));
            return 1;
        case RunningCopy::HandOver::CopyGone:
            break;
        }
    }

    installTranslations();

    class App app;
    UnixSignals signals;
    app.setUpRun(application, &signals);

    RunningCopy runningCopy;
    QObject::connect(&runningCopy, &RunningCopy::showWindowRequested, &app, [&app] {
        // A knock that comes before the launch has run waits for it.
        if (app.actualQuorlinItem)
            app.showMainWindow();
        else
            QTimer::singleShot(0, &app, &App::showMainWindow);
    });
    runningCopy.listen();
    // The session bus ends with the desktop session: leave as at the session's end, record saved.
    SessionBusWatch sessionBus;
    QObject::connect(&sessionBus, &SessionBusWatch::lost, &app, &App::Quit);
    // The display went away: Qt ends the process without a quit, so the record is saved on the way out.
    ExitGuard exitGuard([&app] { app.Event_Close(); });

    QTimer::singleShot(0, &app, [&app] {
        app.Event_Open();
        app.Event_NewDocument();
    });
    // Start-up leaves freed heap behind (pictures read, the menu built); once the icon stands, give it
    // back, so that the program is small at rest.
    QTimer::singleShot(2000, &app, [] { ::malloc_trim(0); });
    return application.exec();
}

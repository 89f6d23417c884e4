#include "app/App.h"
#include "core/Lang.h"
#include "core/Pictures.h"
#include "core/ZOKARestoloClass.h"
#include "platform/CurlMulti.h"
#include "platform/DisplayCheck.h"
#include "platform/ErrorOutput.h"
#include "platform/ExitGuard.h"
#include "platform/HeapRelease.h"
#include "platform/PoolThreads.h"
#include "platform/QuitGuard.h"
#include "platform/RunningCopy.h"
#include "platform/SessionBusLimits.h"
#include "platform/SessionBusWatch.h"
#include "platform/SingleInstance.h"
#include "platform/UnixSignals.h"
#include "platform/WindowIcon.h"

#include <QApplication>
#include <QDBusConnection>
#include <QTimer>

namespace {
void say(const QString& line)
{
    ErrorOutput::say(line);
}

void sayProblems(SingleInstance& instance)
{
    for (const QString& problem : instance.takeProblems())
        say(problem);
}
} // namespace

// Called by the executable (app/launcher.cpp) with the sockets its signal handlers write to.
extern "C" __attribute__((visibility("default"))) int restoloMain(int argc, char* argv[], const int signalSockets[2])
{
    // First, before anything that takes time: a start ended at once leaves as it should, status 0.
    UnixSignals::install(signalSockets);
    // Then what says a word: no line to standard error ever waits for its reader.
    ErrorOutput::start();
    HeapRelease::configure();
    // Without a display Qt would abort with a word about its plugins: said plainly, status 1.
    if (const QString noDisplay = DisplayCheck::whyNone(argc, argv); !noDisplay.isEmpty()) {
        if (UnixSignals::received())
            return 0;
        say(noDisplay);
        ErrorOutput::flush(1000);
        return 1;
    }
    QApplication application(argc, argv);
    // While threads can still be started: no image work of Qt's ever waits for one that cannot.
    const bool poolWhole = PoolThreads::hold();
    QApplication::setApplicationName(QStringLiteral("ZOKA Restolo"));
    QApplication::setApplicationVersion(QStringLiteral(RESTOLO_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("tarnwick.com"));
    QApplication::setDesktopFileName(QStringLiteral("zoka-restolo"));
    // The same picture as the menu entry's, in the window switcher and on every window.
    WindowIcon windowIcon(program_icon);
    // A tray program: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    if (UnixSignals::received())
        return 0;

    SingleInstance instance;
    const bool locked = instance.acquire();
    sayProblems(instance);
    if (!locked && instance.usable()) {
        // Started again (from its menu entry, or many times at once): the running copy shows its window,
        // this one writes nothing. Only a copy that has gone leaves the lock to this one.
        const RunningCopy::HandOver handOver = RunningCopy::handOver([&instance] {
            const bool taken = instance.acquire();
            sayProblems(instance);
            return taken || !instance.usable() || UnixSignals::received();
        });
        switch (handOver) {
        case RunningCopy::HandOver::Shown:
            return 0;
        case RunningCopy::HandOver::NoAnswer:
            say(QStringLiteral("another copy is running (it holds %1) but does not answer; not starting a second one.")
                    .arg(instance.lockPath()));
            return 1;
        case RunningCopy::HandOver::NoDoor:
            say(QStringLiteral("another copy is running (it holds %1); without its door on the session bus it "
                               "cannot be asked to show its window.")
                    .arg(instance.lockPath()));
            return 1;
        case RunningCopy::HandOver::CopyGone:
            break;
        }
    }
    if (UnixSignals::received())
        return 0;

    // Raised before anything is exported on the bus: no message the protocol allows may stop it reading.
    SessionBusLimits::raise(QDBusConnection::sessionBus());
    RunningCopy runningCopy;
    if (!instance.usable())
        say(QStringLiteral("no lock file can be used; the session bus name %1 keeps to one copy instead.")
                .arg(QLatin1String(RunningCopy::kService)));
    // Whatever lock this start took, a copy of ours on the door's name is the running copy: its lock may
    // be another one (a start without XDG_RUNTIME_DIR, a lock file removed meanwhile). The name is taken
    // here, before anything is written, so that of two such starts only one runs.
    if (!runningCopy.listen() && runningCopy.nameTaken()) {
        switch (RunningCopy::handOver([&runningCopy] { return runningCopy.listen() || UnixSignals::received(); })) {
        case RunningCopy::HandOver::Shown:
            return 0;
        case RunningCopy::HandOver::NoAnswer:
            say(QStringLiteral("another copy owns %1 but does not answer; not starting a second one.")
                    .arg(QLatin1String(RunningCopy::kService)));
            return 1;
        case RunningCopy::HandOver::NoDoor:
            say(QStringLiteral("the session bus name %1 is owned by another program; starting ZOKA Restolo again "
                               "will not bring up this copy.")
                    .arg(QLatin1String(RunningCopy::kService)));
            break;
        case RunningCopy::HandOver::CopyGone:
            break;
        }
    }
    if (UnixSignals::received())
        return 0;

    installTranslations();

    class App app;
    UnixSignals signals;
    app.setUpRun(application, &signals);
    // Stuck where a signal cannot reach it, before the record is saved or after (the bus or the display
    // not answering a window's or the panel icon's last words), the window's thread is stood in for: the
    // record is saved and the program leaves within two seconds. The lock goes with it, as at every
    // other way out: the next start finds no file left behind.
    QuitGuard::stand(
        [](int budgetMs) {
            ZOKARestoloClass::savePublished(budgetMs);
            SingleInstance::removeHeld();
        },
        [] { return ZOKARestoloClass::saveUnderWay(); });

    QObject::connect(&runningCopy, &RunningCopy::showWindowRequested, &app, [&app] {
        // A knock that comes before the launch has run waits for it.
        if (app.actualQuorlinItem)
            app.showMainWindow();
        else
            QTimer::singleShot(0, &app, &App::showMainWindow);
    });
    // The session bus ends with the desktop session: leave as at the session's end, record saved.
    SessionBusWatch sessionBus;
    QObject::connect(&sessionBus, &SessionBusWatch::lost, &app, &App::Quit);
    // The display went away: Qt ends the process without a quit, so the record is saved on the way out,
    // and the network thread ends before the statics go, or the process leaves without them.
    ExitGuard exitGuard([&app](int status) {
        app.Event_Close();
        if (!CurlMulti::end())
            ExitGuard::leaveNow(status);
    });

    QTimer::singleShot(0, &app, [&app] {
        app.Event_Open();
        app.Event_NewDocument();
    });
    // Start-up leaves freed heap behind (pictures read, the menu built); once the icon stands, give it
    // back, so that the program is small at rest. Later, what bus calls leave.
    QTimer::singleShot(2000, &app, [] { HeapRelease::release(); });
    HeapRelease heapRelease;
    const int status = application.exec();
    // The record is saved. A network thread still inside curl when the application goes must not have
    // the statics torn down under it: then the process leaves at once, with this status.
    CurlMulti::whenLeftBehind([status] { ExitGuard::leaveNow(status); });
    // A pool thread that never started would be waited for by the pool's destructor for good.
    if (!poolWhole)
        ExitGuard::leaveNow(status);
    return status;
}

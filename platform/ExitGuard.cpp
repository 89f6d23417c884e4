#include "platform/ExitGuard.h"
#include "platform/ErrorOutput.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {
std::function<void(int)> g_handler;
// What Qt ends the process with when the display's connection breaks.
constexpr int kDisplayGoneStatus = 1;
// A main thread that is stuck must not keep a dead process around.
constexpr int kWaitForMainThreadMs = 3000;
// What is left for standard error gets this long, no more: its reader may never read.
constexpr int kLeaveFlushMs = 500;
QtMessageHandler g_previousHandler = nullptr;

// Once, and only on the thread that owns the program's objects.
void runHandler(int status)
{
    if (!g_handler)
        return;
    const std::function<void(int)> handler = std::move(g_handler);
    g_handler = nullptr;
    handler(status);
    // The process ends without the destructors that would remove the lock files.
    SingleInstance::removeHeld();
}

// Qt's Wayland event thread reports the broken connection and ends the process right after: the
// handler runs on the main thread meanwhile, for as long as that thread takes to get to it.
void runHandlerFromAnyThread()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    if (QThread::currentThread() == application->thread()) {
        runHandler(kDisplayGoneStatus);
        return;
    }
    auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(application, [done] {
        runHandler(kDisplayGoneStatus);
        done->release();
    }, Qt::QueuedConnection);
    // A main thread that never got to it leaves the lock files all the same.
    if (!done->tryAcquire(1, kWaitForMainThreadMs))
        SingleInstance::removeHeld();
}

// Qt's own words before it ends the process on a broken display connection.
void watchMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.contains(QLatin1String(" connection broke"))
        && (message.startsWith(QLatin1String("The Wayland")) || message.startsWith(QLatin1String("The X11"))))
        runHandlerFromAnyThread();
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Any other exit() while the guard lives: on_exit hands over its status.
void atExit(int status, void*)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        runHandler(status);
}
} // namespace

ExitGuard::ExitGuard(std::function<void(int)> handler)
{
    g_handler = std::move(handler);
    static const bool registered = ::on_exit(atExit, nullptr) == 0;
    Q_UNUSED(registered);
    g_previousHandler = qInstallMessageHandler(watchMessages);
}

ExitGuard::~ExitGuard()
{
    g_handler = nullptr;
    qInstallMessageHandler(g_previousHandler);
}

void ExitGuard::leaveNow(int status)
{
    // On purpose: the next start finds no lock file left behind.
    SingleInstance::removeHeld();
    std::fflush(stdout);
    ErrorOutput::flush(kLeaveFlushMs);
    std::fflush(stderr);
    ::_exit(status);
}

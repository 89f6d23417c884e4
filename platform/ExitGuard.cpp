#include "platform/ExitGuard.h"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>
#include <cstdlib>

namespace {
std::function<void()> g_handler;
QtMessageHandler g_previousHandler = nullptr;

void runHandler()
{
    // Once, and only on the thread that owns the program's objects.
    if (!g_handler || QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    const std::function<void()> handler = std::move(g_handler);
    g_handler = nullptr;
    handler();
}

// Qt's own words before it ends the process on a broken display connection.
void watchMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.contains(QLatin1String(" connection broke"))
        && (message.startsWith(QLatin1String("The Wayland")) || message.startsWith(QLatin1String("The X11"))))
        runHandler();
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

void atExit()
{
    if (QCoreApplication::instance())
        runHandler();
}
} // namespace

ExitGuard::ExitGuard(std::function<void()> handler)
{
    g_handler = std::move(handler);
    static const bool registered = std::atexit(atExit) == 0;
    Q_UNUSED(registered);
    g_previousHandler = qInstallMessageHandler(watchMessages);
}

ExitGuard::~ExitGuard()
{
    g_handler = nullptr;
    qInstallMessageHandler(g_previousHandler);
}

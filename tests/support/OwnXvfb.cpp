#include "support/OwnXvfb.h"

#include <QtTest>
#include <csignal>

OwnXvfb::OwnXvfb()
{
    // A server that ends before it names its display (seen on a crowded machine, with several tests
    // starting servers at once) is started again, up to three times.
    for (int attempt = 0; attempt < 3 && m_display.isEmpty(); ++attempt)
        start();
}

void OwnXvfb::start()
{
    // -displayfd 1: the server picks a free display and prints its number when it is ready.
    m_process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                             QStringLiteral("0"), QStringLiteral("1024x768x24"),
                                             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_process.waitForStarted(5000))
        return;
    QByteArray out;
    (void)QTest::qWaitFor([&] {
        out += m_process.readAllStandardOutput();
        return out.contains('\n') || m_process.state() != QProcess::Running;
    }, 10000);
    if (out.contains('\n'))
        m_display = QLatin1Char(':') + QString::fromLatin1(out.trimmed());
    else
        kill();
}

OwnXvfb::~OwnXvfb()
{
    kill();
}

void OwnXvfb::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

void OwnXvfb::pause(bool paused)
{
    if (m_process.state() == QProcess::Running)
        ::kill(pid_t(m_process.processId()), paused ? SIGSTOP : SIGCONT);
}

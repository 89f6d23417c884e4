#include "support/OwnWeston.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QtTest>

bool OwnWeston::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty();
}

OwnWeston::OwnWeston()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString socket = QStringLiteral("restolo-test-%1").arg(QCoreApplication::applicationPid());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(QStringLiteral("weston"), {QStringLiteral("--backend=headless-backend.so"),
                                               QStringLiteral("--socket=") + socket, QStringLiteral("--idle-time=0")});
    if (!m_process.waitForStarted(5000))
        return;
    if (QTest::qWaitFor([&] { return QFileInfo::exists(runtime + QLatin1Char('/') + socket); }, 10000))
        m_socket = socket;
}

OwnWeston::~OwnWeston()
{
    kill();
}

void OwnWeston::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

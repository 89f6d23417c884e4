/*
 * Starts a headless weston under a socket name unique to this test process. The name is recorded
 * only once a connection to that socket succeeds, so socket() stays empty for a compositor that
 * failed to start or to listen. kill and the destructor end the process and wait for it.
 */
#include "support/OwnWeston.h"

#include <QFile>
#include <QStandardPaths>
#include <QtTest>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

bool OwnWeston::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty();
}

OwnWeston::OwnWeston()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The pid keeps names apart when several test processes run at once.
    const QString socket = QStringLiteral("restolo-test-%1").arg(QCoreApplication::applicationPid());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(QStringLiteral("weston"), {QStringLiteral("--backend=headless-backend.so"),
                                               QStringLiteral("--socket=") + socket, QStringLiteral("--idle-time=0")});
    if (!m_process.waitForStarted(5000))
        return;
    // The socket's file is made a moment before it listens: a client that comes between is refused.
    const QByteArray path = QFile::encodeName(runtime + QLatin1Char('/') + socket);
    const auto listening = [&path] {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // A path too long for sun_path cannot be probed and counts as not listening.
        if (size_t(path.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool connected = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (probe >= 0)
            ::close(probe);
        return connected;
    };
    // The wait also ends when weston exits, so listening is checked again to tell the two cases
    // apart.
    if (QTest::qWaitFor([&] { return listening() || m_process.state() != QProcess::Running; }, 10000) && listening())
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
    // Waiting lets the killed process be reaped before the object goes away.
    m_process.waitForFinished(5000);
}

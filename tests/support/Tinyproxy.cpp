/*
 * Starts a tinyproxy process on a free local port, using a configuration written into a temporary
 * folder. The proxy counts as running only once a TCP connect to that port succeeds, and only then
 * is m_port set. The destructor stops the process, and log() reads the log file named in the
 * configuration.
 */
#include "support/Tinyproxy.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

Tinyproxy::Tinyproxy()
{
    // The port comes from binding a throwaway server to port 0 and closing it when the scope ends;
    // if binding fails, port stays 0 and the constructor gives up.
    quint16 port = 0;
    {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, 0))
            port = probe.serverPort();
    }
    if (!port)
        return;
    QFile config(m_dir.filePath(QStringLiteral("tinyproxy.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return;
    // No ConnectPort line: CONNECT (https) to any port of the test servers is let through.
    config.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nLogFile \"%2\"\nLogLevel Info\n"
                                "MaxClients 20\nAllow 127.0.0.1\nPidFile \"%3\"\n")
                     .arg(port)
                     .arg(m_dir.filePath(QStringLiteral("tinyproxy.log")), m_dir.filePath(QStringLiteral("pid")))
                     .toUtf8());
    config.close();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -d keeps tinyproxy in the foreground, so QProcess follows the proxy itself rather than a
    // parent that exits.
    m_process.start(QStringLiteral("tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), config.fileName()});
    if (!m_process.waitForStarted(5000))
        return;
    QElapsedTimer clock;
    clock.start();
    // Polls for up to five seconds: each try waits up to 200 ms to connect and rests 50 ms after a
    // miss. A timeout leaves m_port at 0, so isRunning() is false.
    while (clock.elapsed() < 5000) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(200)) {
            m_port = port;
            return;
        }
        QThread::msleep(50);
    }
}

Tinyproxy::~Tinyproxy()
{
    // Sends SIGTERM first and kills the process only if it has not ended after three seconds.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

QString Tinyproxy::address() const
{
    // With the proxy not running, this gives port 0.
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString Tinyproxy::log() const
{
    QFile file(m_dir.filePath(QStringLiteral("tinyproxy.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

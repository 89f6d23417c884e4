#include "platform/SyslogClient.h"

#include <QDateTime>
#include <QLocale>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

SyslogClient::SyslogClient(QString ident, QString socketPath)
    : m_ident(std::move(ident))
    , m_path(std::move(socketPath))
{
}

SyslogClient::~SyslogClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArray SyslogClient::datagram(const QString& ident, qint64 pid, const QDateTime& when, const QString& message)
{
    // RFC 3164 time stamp: English month, day padded with a blank, local time, no year.
    const QLocale c = QLocale::c();
    const QDate day = when.date();
    const QString stamp = c.monthName(day.month(), QLocale::ShortFormat)
        + QStringLiteral(" %1 ").arg(day.day(), 2, 10, QLatin1Char(' ')) + when.time().toString(QStringLiteral("HH:mm:ss"));
    return QStringLiteral("<%1>%2 %3[%4]: ").arg(kPriority).arg(stamp, ident).arg(pid).toUtf8() + message.toUtf8();
}

bool SyslogClient::connectSocket()
{
    if (m_fd >= 0)
        return true;
    const QByteArray path = m_path.toLocal8Bit();
    sockaddr_un address{};
    if (path.size() >= int(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    // syslog(3) waits while the log's queue is full; a log that has stopped reading must not stall the
    // event loop for long, so the wait is bounded and the entry dropped after it.
    const timeval bound{0, 250 * 1000};
    ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof(bound));
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    return true;
}

void SyslogClient::write(const QString& message)
{
    if (!connectSocket())
        return; // tried again with the next entry, as syslog(3) does
    const QByteArray packet = datagram(m_ident, ::getpid(), QDateTime::currentDateTime(), message);
    if (::send(m_fd, packet.constData(), size_t(packet.size()), MSG_NOSIGNAL) < 0 && errno != EAGAIN
        && errno != EWOULDBLOCK) {
        // The log went away (restarted daemon): reconnect on the next entry.
        ::close(m_fd);
        m_fd = -1;
    }
}

/*
 * Sends log entries to a Unix datagram socket in the syslog wire format, connecting lazily and
 * reconnecting after the log goes away. datagram builds each packet, write connects if needed and
 * sends it, and startBatch resets the wait allowance that write spends while the socket's queue is
 * full. Once a batch stalls, each further write in it returns false at once until startBatch is
 * called.
 */
#include "platform/SyslogClient.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
QString escapedControls(const QString& message)
{
    QString out;
    out.reserve(message.size());
    for (const QChar c : message) {
        // Control characters are replaced, e.g. a line feed (U+000A) becomes "#012".
        if (c.category() == QChar::Other_Control)
            out += QStringLiteral("#%1").arg(c.unicode(), 3, 8, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}
} // namespace

SyslogClient::SyslogClient(QString ident, QString socketPath, qint64 batchWaitMs)
    : m_ident(std::move(ident))
    , m_path(std::move(socketPath))
    , m_batchWaitMs(batchWaitMs)
{
    startBatch();
}

SyslogClient::~SyslogClient()
{
    disconnectSocket();
}

QByteArray SyslogClient::datagram(const QString& ident, qint64 pid, const QDateTime& when, const QString& message)
{
    // RFC 3164 time stamp: English month, day padded with a blank, local time, no year.
    const QLocale c = QLocale::c();
    const QDate day = when.date();
    // The C locale gives English month abbreviations whatever the user's locale; the day is padded
    // to two columns, so day 5 reads " 5".
    const QString stamp = c.monthName(day.month(), QLocale::ShortFormat)
        + QStringLiteral(" %1 ").arg(day.day(), 2, 10, QLatin1Char(' ')) + when.time().toString(QStringLiteral("HH:mm:ss"));
    // With kPriority 14 the header reads "<14>Mmm dd hh:mm:ss ident[pid]: ", and the escaped
    // message follows it.
    return QStringLiteral("<%1>%2 %3[%4]: ").arg(kPriority).arg(stamp, ident).arg(pid).toUtf8()
        + escapedControls(message).toUtf8();
}

void SyslogClient::startBatch()
{
    m_batchWaitedMs = 0;
    m_batchStalled = false;
}

bool SyslogClient::connectSocket()
{
    if (m_fd >= 0)
        return true;
    const QByteArray path = m_path.toLocal8Bit();
    sockaddr_un address{};
    // The length must stay below sun_path so the zeroed tail still ends the path with a NUL; a
    // longer path fails before any socket is made.
    if (path.size() >= int(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // Non-blocking, so a full queue returns EAGAIN instead of holding up the caller; close-on-exec
    // keeps the descriptor out of child processes.
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0)
        return false;
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        disconnectSocket();
        return false;
    }
    return true;
}

void SyslogClient::disconnectSocket()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool SyslogClient::write(const QString& message)
{
    if (m_batchStalled)
        return false;
    if (!connectSocket())
        return false; // tried again with the next entry, as syslog(3) does
    const QByteArray packet = datagram(m_ident, ::getpid(), QDateTime::currentDateTime(), message);
    for (;;) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
        if (::send(m_fd, packet.constData(), size_t(packet.size()), MSG_NOSIGNAL) >= 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            // The log went away (restarted daemon): reconnect on the next entry.
            disconnectSocket();
            return false;
        }
        // The log's queue is full: wait for room, within what is left of the batch's allowance.
        const qint64 left = m_batchWaitMs - m_batchWaitedMs;
        pollfd room{m_fd, POLLOUT, 0};
        QElapsedTimer waited;
        waited.start();
        // Once the allowance is spent, poll is skipped and ready is 0, so the batch stalls.
        const int ready = left > 0 ? ::poll(&room, 1, int(left)) : 0;
        // At least 1 ms is charged per wait, so repeated interrupted polls still use up the
        // allowance; e.g. a 100 ms allowance spent in one poll leaves 0, and the next full queue
        // stalls the batch.
        m_batchWaitedMs += qMax<qint64>(1, waited.elapsed());
        // A timeout or a real poll error stalls the batch; an interrupted poll and a socket with
        // room both go round to send again.
        if (ready <= 0 && !(ready < 0 && errno == EINTR)) {
            m_batchStalled = true;
            return false;
        }
    }
}

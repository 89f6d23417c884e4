#pragma once
#include <QByteArray>
#include <QString>

class QDateTime;

// Writes entries to the system log the way syslog(3) does: one RFC 3164 datagram per entry
// ("<PRI>Mmm dd hh:mm:ss ident[pid]: message") to a Unix datagram socket, by default /dev/log, where
// the journal or a syslog daemon reads them. The socket path is a parameter so that a test can read
// the entries from a socket of its own instead of the machine's log.
class SyslogClient {
public:
    // Facility user (1), severity informational (6), as an application's diagnostic lines are.
    static constexpr int kPriority = 1 * 8 + 6;

    explicit SyslogClient(QString ident, QString socketPath = QStringLiteral("/dev/log"));
    ~SyslogClient();
    SyslogClient(const SyslogClient&) = delete;
    SyslogClient& operator=(const SyslogClient&) = delete;

    // Sends one entry. Like syslog(3) it reports nothing: with no log listening the entry is dropped.
    void write(const QString& message);

    // The datagram write() sends, for a given time and process id.
    static QByteArray datagram(const QString& ident, qint64 pid, const QDateTime& when, const QString& message);

    QString socketPath() const { return m_path; }

private:
    bool connectSocket();

    QString m_ident;
    QString m_path;
    int m_fd = -1;
};

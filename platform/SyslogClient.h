#pragma once
#include <QByteArray>
#include <QString>

class QDateTime;

// Writes entries to the system log the way syslog(3) does: one RFC 3164 datagram per entry
// ("<PRI>Mmm dd hh:mm:ss ident[pid]: message") to a Unix datagram socket, by default /dev/log, where
// the journal or a syslog daemon reads them. The socket path is a parameter so that a test can read
// the entries from a socket of its own instead of the machine's log.
//
// Entries are written in batches (one machine report is one batch). A log that has stopped reading
// must not stall the event loop: all the waits of one batch together stay within kBatchWaitMs, and
// once that is spent the rest of the batch is dropped at once. The next batch tries again.
class SyslogClient {
public:
    // Facility user (1), severity informational (6), as an application's diagnostic lines are.
    static constexpr int kPriority = 1 * 8 + 6;
    static constexpr int kBatchWaitMs = 100;

    // batchWaitMs: the allowance of one batch; tests that count every line on a busy machine give more.
    explicit SyslogClient(QString ident, QString socketPath = QStringLiteral("/dev/log"), qint64 batchWaitMs = kBatchWaitMs);
    ~SyslogClient();
    SyslogClient(const SyslogClient&) = delete;
    SyslogClient& operator=(const SyslogClient&) = delete;

    // Starts a new batch with the full wait allowance.
    void startBatch();

    // Sends one entry; true when the log took it. Like syslog(3) nothing is reported: with no log
    // listening, or with the batch's allowance spent, the entry is dropped.
    bool write(const QString& message);

    // The datagram write() sends, for a given time and process id. Control characters of the message
    // are written as "#" and three octal digits, as syslog daemons show them, so that a line end in a
    // message cannot start a forged entry.
    static QByteArray datagram(const QString& ident, qint64 pid, const QDateTime& when, const QString& message);

    QString socketPath() const { return m_path; }

private:
    bool connectSocket();
    void disconnectSocket();

    QString m_ident;
    QString m_path;
    int m_fd = -1;
    qint64 m_batchWaitMs;
    qint64 m_batchWaitedMs = 0;
    bool m_batchStalled = false;
};

#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>
#include <thread>
#include <sys/un.h>

// The address of a Unix socket at that path.
sockaddr_un unixAddress(const QString& path);

// A datagram socket in a temporary folder, read like a syslog daemon reads /dev/log: by a reader of
// its own, so that the writer finds room in the socket's short queue.
class LogListener {
public:
    LogListener();
    ~LogListener();

    // What arrived so far, after the reader has caught up with what was written.
    QList<QByteArray> receiveAll();

    // Fills the socket's queue from a writer of the test's own until it takes no more, as a log that
    // has stopped reading looks to its writers. Returns how many entries that took.
    int fillQueue();

    static inline const QByteArray kFiller = QByteArrayLiteral("filler");

    QTemporaryDir dir;
    QString path;
    int fd = -1;
    bool bound = false;
    // While paused the log reads nothing: a stuck log.
    std::atomic<bool> paused{false};
    // A slow log: reads one entry, then rests this long (0: reads as fast as entries come).
    std::atomic<int> restMs{0};

    // How many entries the reader has taken so far.
    std::atomic<int> taken{0};

    // Pauses and waits until the reader has left a receive it may have been in, so that nothing
    // written after this returns is read.
    void pause();

private:
    std::atomic<bool> stop{false};
    std::atomic<bool> idle{false};
    std::atomic<int> turns{0};
    std::mutex mutex;
    QList<QByteArray> packets;
    std::thread reader;
};

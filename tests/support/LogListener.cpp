/*
 * A Unix datagram socket at a temporary path is read by its own thread, which stores each datagram
 * under a mutex until receiveAll swaps the list out. The reader wakes at least every 50 ms, so it
 * notices stop, paused and restMs between receives. receiveAll and pause keep in step with it
 * through the turns and idle counters, and fillQueue writes from a second socket until the kernel
 * queue refuses more.
 */
#include "support/LogListener.h"

#include <QThread>

#include <chrono>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

sockaddr_un unixAddress(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray p = path.toLocal8Bit();
    std::memcpy(address.sun_path, p.constData(), size_t(p.size()));
    return address;
}

LogListener::LogListener()
{
    path = dir.path() + QStringLiteral("/log");
    fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    const sockaddr_un address = unixAddress(path);
    bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    // Without this timeout recv would block for ever on a silent socket, and the destructor's join
    // would never return.
    const timeval tick{0, 50 * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof(tick));
    reader = std::thread([this] {
        char buffer[65536];
        while (!stop) {
            if (paused) {
                idle = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            idle = false;
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            // A timed-out receive returns -1 and adds nothing, but it still counts as a turn
            // below.
            if (n >= 0) {
                std::lock_guard<std::mutex> lock(mutex);
                packets.append(QByteArray(buffer, int(n)));
                ++taken;
            }
            ++turns;
            // The rest comes only after a real entry, so an idle reader still goes round every 50
            // ms.
            if (n >= 0 && restMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(restMs.load()));
        }
    });
}

LogListener::~LogListener()
{
    stop = true;
    reader.join();
    ::close(fd);
}

QList<QByteArray> LogListener::receiveAll()
{
    // Caught up once the socket's queue is empty and the reader has been round once more since (a
    // receive ends within 50 ms), so that an entry it had in hand is in the list; however slowly the
    // reader is scheduled.
    for (int waited = 0; waited < 10000; waited += 5) {
        int pending = 0;
        const int turn = turns;
        if (!paused && ::ioctl(fd, FIONREAD, &pending) == 0 && pending == 0) {
            // Two more turns are needed because the turn under way when counted may have begun
            // before the queue emptied. The second turn is a whole pass that started after.
            while (turns < turn + 2 && waited < 10000) {
                QThread::msleep(5);
                waited += 5;
            }
            break;
        }
        QThread::msleep(5);
    }
    std::lock_guard<std::mutex> lock(mutex);
    return std::exchange(packets, {});
}

int LogListener::fillQueue()
{
    const int writer = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    const sockaddr_un address = unixAddress(path);
    int sent = 0;
    if (::connect(writer, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        // MSG_DONTWAIT makes the first send that the full queue rejects fail at once instead of
        // blocking, and that failure ends the count.
        while (::send(writer, kFiller.constData(), size_t(kFiller.size()), MSG_DONTWAIT) >= 0)
            ++sent;
    }
    ::close(writer);
    return sent;
}

void LogListener::pause()
{
    idle = false;
    paused = true;
    while (!idle)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

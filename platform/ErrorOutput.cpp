#include "platform/ErrorOutput.h"

#include <QtGlobal>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <limits>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#include <utility>

namespace {
// What waits for a reader: a few screens of lines, never more memory than this.
constexpr qsizetype kMostQueuedLines = 128;
constexpr qsizetype kMostQueuedBytes = 32 * 1024;
constexpr int kFatalFlushMs = 500;
constexpr int kExitFlushMs = 500;
constexpr quint64 kNever = std::numeric_limits<quint64>::max();

struct Line {
    QByteArray text;
    // Lines dropped between the one before and this one.
    quint64 droppedBefore = 0;
};

struct Output {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Line> queue;
    qsizetype bytes = 0;
    quint64 dropped = 0;
    quint64 written = 0;
    quint64 stuckAt = kNever;
    bool writing = false;
    bool running = false;
};

// Never freed: a writer stuck in write() outlives every destructor, and must find it there.
Output& output()
{
    static Output* const instance = new Output;
    return *instance;
}

QByteArray droppedNote(quint64 count)
{
    return QByteArrayLiteral("zoka-restolo: ") + QByteArray::number(count)
        + QByteArrayLiteral(" lines to standard error were dropped: it was not read in time\n");
}

void writeAll(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t done = ::write(STDERR_FILENO, data, size_t(left));
        if (done < 0 && errno == EINTR)
            continue;
        // A reader that has gone: the line goes nowhere, as it always did.
        if (done <= 0)
            return;
        data += done;
        left -= done;
    }
}

// Only what standard error takes at once: a pipe with room takes a line of up to PIPE_BUF whole.
bool writeWithoutWaiting(const QByteArray& bytes)
{
    pollfd ready{STDERR_FILENO, POLLOUT, 0};
    if (::poll(&ready, 1, 0) != 1 || !(ready.revents & POLLOUT))
        return false;
    const QByteArray part = bytes.left(PIPE_BUF);
    return ::write(STDERR_FILENO, part.constData(), size_t(part.size())) > 0;
}

void* writerMain(void*)
{
    Output& out = output();
    std::unique_lock lock(out.mutex);
    for (;;) {
        out.wake.wait(lock, [&out] { return !out.queue.empty() || out.dropped > 0; });
        Line line;
        if (out.queue.empty()) {
            line.droppedBefore = std::exchange(out.dropped, 0);
        } else {
            line = std::move(out.queue.front());
            out.queue.pop_front();
            out.bytes -= line.text.size();
        }
        out.writing = true;
        lock.unlock();
        if (line.droppedBefore > 0)
            writeAll(droppedNote(line.droppedBefore));
        writeAll(line.text);
        lock.lock();
        out.writing = false;
        ++out.written;
        out.idle.notify_all();
    }
    return nullptr;
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    ErrorOutput::write(qFormatLogMessage(type, context, message).toLocal8Bit() + '\n');
    // Qt ends the process right after this one.
    if (type == QtFatalMsg)
        ErrorOutput::flush(kFatalFlushMs);
}

void flushAtExit()
{
    ErrorOutput::flush(kExitFlushMs);
}
} // namespace

void ErrorOutput::start()
{
    Output& out = output();
    {
        std::lock_guard lock(out.mutex);
        if (out.running)
            return;
        pthread_t thread;
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        out.running = ::pthread_create(&thread, &attributes, &writerMain, nullptr) == 0;
        pthread_attr_destroy(&attributes);
    }
    qInstallMessageHandler(onQtMessage);
    std::atexit(flushAtExit);
}

void ErrorOutput::say(const QString& text)
{
    write(line(text));
}

QByteArray ErrorOutput::line(const QString& text)
{
    return QByteArrayLiteral("zoka-restolo: ") + text.toLocal8Bit() + '\n';
}

void ErrorOutput::write(const QByteArray& line)
{
    Output& out = output();
    std::lock_guard lock(out.mutex);
    if (!out.running) {
        if (out.dropped > 0 && writeWithoutWaiting(droppedNote(out.dropped)))
            out.dropped = 0;
        if (out.dropped > 0 || !writeWithoutWaiting(line))
            ++out.dropped;
        return;
    }
    if (qsizetype(out.queue.size()) >= kMostQueuedLines || out.bytes + line.size() > kMostQueuedBytes) {
        ++out.dropped;
        // A line too long for the queue, dropped while the writer is idle: the note still comes.
        out.wake.notify_one();
        return;
    }
    out.queue.push_back({line, std::exchange(out.dropped, 0)});
    out.bytes += line.size();
    out.wake.notify_one();
}

bool ErrorOutput::flush(int timeoutMs)
{
    Output& out = output();
    std::unique_lock lock(out.mutex);
    const auto written = [&out] { return out.queue.empty() && out.dropped == 0 && !out.writing; };
    if (!out.running || written())
        return true;
    if (out.stuckAt == out.written)
        return false;
    if (out.idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), written))
        return true;
    out.stuckAt = out.written;
    return false;
}

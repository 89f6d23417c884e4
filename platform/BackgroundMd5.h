#pragma once
#include "platform/Md5Digest.h"

#include <QByteArray>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// MD5 of bytes fed in pieces, computed on a thread of its own while the event loop goes on receiving:
// an installer is hashed as it arrives at nearly the speed of the network. At most kBacklog bytes wait
// for the digest; past that, adding waits until there is room, so memory stays bounded.
class BackgroundMd5 {
public:
    BackgroundMd5() = default;
    ~BackgroundMd5();
    BackgroundMd5(const BackgroundMd5&) = delete;
    BackgroundMd5& operator=(const BackgroundMd5&) = delete;

    static constexpr qsizetype kBacklog = 8 * 1024 * 1024;
    // Pieces are gathered up to this size before they go to the thread: fewer copies and locks.
    static constexpr qsizetype kBatch = 1024 * 1024;

    void addData(const QByteArray& data);
    // The digest of everything added since the last reset, as 16 bytes; waits for the pieces still queued.
    QByteArray result();
    // Drops what is queued and starts again.
    void reset();

private:
    void run();
    void stop();
    void send();

    Md5Digest m_digest;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_queue;
    QByteArray m_batch;
    qsizetype m_queued = 0;
    bool m_finish = false;
    bool m_drop = false;
    bool m_done = false;
    QByteArray m_result;
};

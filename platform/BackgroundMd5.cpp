/*
 * Computes an MD5 digest on a worker thread while the caller keeps feeding bytes. addData gathers
 * bytes into a batch, send moves each full batch onto a queue under the mutex, and run hashes
 * queued pieces outside the lock. result flushes the last batch, lets the thread drain the queue,
 * joins it and keeps the digest; reset stops the thread and clears everything.
 */
#include "platform/BackgroundMd5.h"

BackgroundMd5::~BackgroundMd5()
{
    reset();
}

void BackgroundMd5::addData(const QByteArray& data)
{
    // Once result has been taken the digest is fixed and later data is ignored until reset; empty
    // pieces start no thread.
    if (m_done || data.isEmpty())
        return;
    // The thread starts at the first data after construction, result or reset, because both of
    // those join it.
    if (!m_thread.joinable()) {
        m_finish = false;
        m_drop = false;
        m_thread = std::thread([this] { run(); });
    }
    // A copy of its own: the caller's bytes live only during its call.
    if (m_batch.capacity() < kBatch)
        m_batch.reserve(kBatch);
    m_batch.append(data);
    // Pieces of 300 KB are sent when the fourth brings the batch to about 1.2 MB.
    if (m_batch.size() >= kBatch)
        send();
}

void BackgroundMd5::send()
{
    if (m_batch.isEmpty())
        return;
    std::unique_lock lock(m_mutex);
    // The wait only checks that the backlog is under kBacklog, so one batch may carry it past that
    // bound by at most its own size.
    m_changed.wait(lock, [this] { return m_queued < kBacklog; });
    m_queued += m_batch.size();
    m_queue.push_back(std::exchange(m_batch, QByteArray()));
    m_changed.notify_all();
}

void BackgroundMd5::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_queue.empty() || m_finish || m_drop; });
        if (m_drop)
            return;
        if (m_queue.empty())
            return; // finished, and everything hashed
        QByteArray piece = std::move(m_queue.front());
        m_queue.pop_front();
        // The lock is released while hashing, so send can queue more pieces meanwhile.
        lock.unlock();
        m_digest.addData(piece);
        lock.lock();
        m_queued -= piece.size();
        m_changed.notify_all();
    }
}

void BackgroundMd5::stop()
{
    if (!m_thread.joinable())
        return;
    m_thread.join();
}

QByteArray BackgroundMd5::result()
{
    if (m_done)
        return m_result;
    if (!m_thread.joinable() && !m_batch.isEmpty())
        m_thread = std::thread([this] { run(); });
    send();
    {
        std::lock_guard lock(m_mutex);
        // With m_finish set, run returns once the queue is empty instead of waiting for more.
        m_finish = true;
        m_changed.notify_all();
    }
    stop();
    m_done = true;
    m_result = m_digest.result();
    return m_result;
}

void BackgroundMd5::reset()
{
    {
        std::lock_guard lock(m_mutex);
        // m_drop makes run return at its next wake even with pieces still queued; a piece being
        // hashed is finished first.
        m_drop = true;
        m_changed.notify_all();
    }
    stop();
    m_queue.clear();
    m_batch.clear();
    m_queued = 0;
    m_finish = false;
    m_drop = false;
    m_done = false;
    m_result.clear();
    // The digest is reset only after the join, when no thread can still be adding to it.
    m_digest.reset();
}

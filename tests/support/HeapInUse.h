#pragma once
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's runtime has it; GCC installs no header for it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

// The bytes the program has taken from the heap and not given back. The sanitizer's allocator keeps
// malloc's statistics empty and counts its own.
inline qint64 heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 heap = ::mallinfo2();
    return qint64(heap.uordblks + heap.hblkhd);
#endif
}

// The most heapInUse() has been while it runs: a load that takes a picture's worth for a moment and
// gives it back shows here, where a reading after it would miss it. Sampled on a thread of its own.
class HeapPeak {
public:
    HeapPeak()
        : m_start(heapInUse())
        , m_peak(m_start)
        , m_sampler([this] {
            while (!m_done.load()) {
                sample();
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        })
    {
    }
    ~HeapPeak() { stop(); }
    HeapPeak(const HeapPeak&) = delete;
    HeapPeak& operator=(const HeapPeak&) = delete;

    // The growth at its highest since the start.
    qint64 growth()
    {
        stop();
        return m_peak.load() - m_start;
    }

private:
    void sample()
    {
        const qint64 now = heapInUse();
        qint64 peak = m_peak.load();
        while (now > peak && !m_peak.compare_exchange_weak(peak, now)) {
        }
    }
    void stop()
    {
        if (!m_sampler.joinable())
            return;
        m_done = true;
        m_sampler.join();
        sample();
    }

    const qint64 m_start;
    std::atomic<qint64> m_peak;
    std::atomic<bool> m_done{false};
    std::thread m_sampler;
};

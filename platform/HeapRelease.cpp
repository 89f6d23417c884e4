#include "platform/HeapRelease.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <malloc.h>

HeapRelease::HeapRelease(QObject* parent)
    : QObject(parent)
    , m_quiet(new QTimer(this))
{
    m_quiet->setSingleShot(true);
    m_quiet->setInterval(kQuietMs);
    connect(m_quiet, &QTimer::timeout, this, &HeapRelease::quietCheck);
    // A call from the bus comes to its object as a queued call; nothing is watched at rest.
    QCoreApplication::instance()->installEventFilter(this);
}

HeapRelease::~HeapRelease()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void HeapRelease::configure()
{
    // One heap for every thread: the bus's thread reads the calls, and what it leaves at the end of a
    // heap of its own would not be given back by a trim. The C library's thresholds stay its own: a
    // fixed mmap threshold would fix the trim threshold at 128 KiB too, and the heap would shrink and
    // grow again with every piece of a download. Blocks over 32 MiB are mapped of their own anyway;
    // what smaller large ones leave in the heap goes back in the quiet checks.
    ::mallopt(M_ARENA_MAX, 1);
}

bool HeapRelease::release()
{
    const struct mallinfo2 heap = ::mallinfo2();
    if (heap.fordblks < kWorthReleasing)
        return false;
    ::malloc_trim(0);
    return true;
}

bool HeapRelease::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MetaCall) {
        m_active = true;
        m_checksLeft = kChecks;
        if (!m_quiet->isActive()) {
            m_quiet->setInterval(kQuietMs);
            m_quiet->start();
        }
    }
    return QObject::eventFilter(watched, event);
}

void HeapRelease::quietCheck()
{
    if (m_active) {
        m_active = false;
        m_quiet->start(kQuietMs);
        return;
    }
    release();
    // Replies still going out and callers leaving free more after the calls have stopped: a few more
    // looks, further apart.
    if (--m_checksLeft > 0)
        m_quiet->start(m_quiet->interval() * 2);
}

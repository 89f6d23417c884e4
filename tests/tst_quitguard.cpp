// What the quit guard reads of the window thread to tell one that waits from one behind a busy disk: the
// kernel's word on the thread, whatever its name holds.
#include "platform/QuitGuard.h"

#include <QtTest>
#include <atomic>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {
// A thread of this process that either sleeps in a read of a pipe nobody writes to or keeps a processor
// busy, under the name given, until it is let go.
class Probe {
public:
    Probe(bool spin, const char* name)
    {
        if (::pipe(m_ends) != 0)
            m_ends[0] = m_ends[1] = -1;
        m_thread = std::thread([this, spin, name] {
            ::pthread_setname_np(::pthread_self(), name);
            m_tid = ::gettid();
            if (spin) {
                while (!m_stop.load()) {
                }
            } else {
                char byte;
                (void)::read(m_ends[0], &byte, 1);
            }
        });
    }
    ~Probe()
    {
        m_stop = true;
        if (m_ends[1] >= 0)
            (void)::write(m_ends[1], "x", 1);
        m_thread.join();
        ::close(m_ends[0]);
        ::close(m_ends[1]);
    }
    pid_t tid() const { return m_tid.load(); }

private:
    int m_ends[2];
    std::atomic<bool> m_stop{false};
    std::atomic<pid_t> m_tid{0};
    std::thread m_thread;
};
} // namespace

class QuitGuardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theKernelSaysWhetherAThreadWaits_data()
    {
        QTest::addColumn<bool>("spin");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("asleep");
        QTest::newRow("reading a pipe nobody writes to") << false << QByteArray("reader") << true;
        QTest::newRow("busy") << true << QByteArray("busy") << false;
        QTest::newRow("reading, named like a thread in a disk write") << false << QByteArray("x) D (y") << true;
        QTest::newRow("busy, named like a sleeping one") << true << QByteArray("x) S (y") << false;
    }
    void theKernelSaysWhetherAThreadWaits()
    {
        QFETCH(bool, spin);
        QFETCH(QByteArray, name);
        QFETCH(bool, asleep);
        const Probe probe(spin, name.constData());
        QTRY_VERIFY(probe.tid() != 0);
        if (asleep) {
            // Once in its read it stays there.
            QTRY_COMPARE(QuitGuard::threadState(probe.tid()), 'S');
            for (int look = 0; look < 20; ++look) {
                QCOMPARE(QuitGuard::threadState(probe.tid()), 'S');
                QTest::qSleep(5);
            }
        } else {
            // Running, or ready to run whenever a processor is free.
            QTRY_COMPARE(QuitGuard::threadState(probe.tid()), 'R');
        }
    }

    void aThreadThatIsGoneHasNoState()
    {
        pid_t gone = 0;
        std::thread([&gone] { gone = ::gettid(); }).join();
        QVERIFY(gone != 0);
        QCOMPARE(QuitGuard::threadState(gone), '?');
    }
};

QTEST_GUILESS_MAIN(QuitGuardTest)
#include "tst_quitguard.moc"

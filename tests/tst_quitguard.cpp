// The quit guard: what it reads of the window thread to tell one that waits from one behind a busy disk
// (the kernel's word on the thread, whatever its name holds), and what it decides, seen from outside a
// process of its own.
#include "platform/QuitGuard.h"
#include "support/TimeBounds.h"

#include <QProcess>
#include <QtTest>
#include <atomic>
#include <csignal>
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
// The kernel's word on a process, as on a thread.
char stateOf(pid_t process)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process));
    if (!stat.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(") ");
    return end < 0 || end + 2 >= text.size() ? '?' : text.at(end + 2);
}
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

    // SIGTERM, then a way out (tests/probe_quitguard.cpp) that waits, at any step until the process is
    // gone, is ended within two seconds, status 0, after the guard's last save. One that works, however
    // slowly, or waits inside a disk read or write, a save asleep on another's lock for a while or one
    // that gets no processor, gets through by itself; so does one stopped for longer than the guard's
    // ceiling right after the signal.
    void theGuardEndsOnlyAWayOutThatWaits_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QByteArray>("last");
        const QByteArray guard = "the guard stepped in";
        QTest::newRow("waits") << "waits" << false << guard;
        QTest::newRow("waits once main has returned") << "waits at exit" << false << guard;
        QTest::newRow("a save asleep on another's lock for good") << "saves behind a lock for good" << false << guard;
        QTest::newRow("works for 1.6 s") << "works" << false << QByteArray("through");
        QTest::newRow("1.6 s inside a disk wait") << "in a disk wait" << false << QByteArray("through");
        QTest::newRow("a save asleep on another's lock for 1.4 s") << "saves behind a lock" << false << QByteArray("through");
        QTest::newRow("a save starved of the processor for 2.5 s") << "saves starved of the processor" << false
                                                                   << QByteArray("through");
        QTest::newRow("stopped for 11 s right after the signal") << "stopped, then works briefly" << true
                                                                 << QByteArray("through");
    }
    void theGuardEndsOnlyAWayOutThatWaits()
    {
        QFETCH(QString, how);
        QFETCH(bool, stopped);
        QFETCH(QByteArray, last);
        QProcess probe;
        probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/probe_quitguard"), {how});
        QVERIFY(probe.waitForStarted(5000));
        QByteArray said;
        const auto hasSaid = [&](const QByteArray& line) {
            return QTest::qWaitFor([&] {
                said += probe.readAllStandardOutput();
                return said.split('\n').contains(line) || probe.state() != QProcess::Running;
            }, 10000) && said.split('\n').contains(line);
        };
        QVERIFY(hasSaid("ready"));
        const pid_t pid = pid_t(probe.processId());
        QElapsedTimer clock;
        clock.start();
        ::kill(pid, SIGTERM);
        if (stopped) {
            // It stops itself once the guard knows of the signal; the guard's clock must not count the stop.
            QVERIFY(QTest::qWaitFor([&] { return stateOf(pid) == 'T' || probe.state() != QProcess::Running; }, 10000));
            QCOMPARE(stateOf(pid), 'T');
            QTest::qSleep(11000);
            ::kill(pid, SIGCONT);
            clock.restart();
        }
        const bool ended = probe.waitForFinished(int(kSignalEndsItMs));
        const qint64 took = clock.elapsed();
        if (!ended) {
            probe.kill();
            probe.waitForFinished(5000);
        }
        QVERIFY2(ended && took < kSignalEndsItMs, qPrintable(QStringLiteral("%1 ms").arg(took)));
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
        said += probe.readAllStandardOutput();
        const QList<QByteArray> lines = said.trimmed().split('\n');
        QVERIFY2(lines.last() == last, said.constData());
        const QByteArray errors = probe.readAllStandardError();
        QCOMPARE(errors.contains("did not get through its way out"), last.startsWith("the guard"));
    }
};

QTEST_GUILESS_MAIN(QuitGuardTest)
#include "tst_quitguard.moc"

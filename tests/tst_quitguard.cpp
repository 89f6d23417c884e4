// The quit guard: what it reads of the window thread to tell one that waits from one behind a busy disk
// (the kernel's word on the thread, whatever its name holds), and what it decides, seen from outside a
// process of its own.
#include "platform/QuitGuard.h"
#include "platform/SqliteDb.h"
#include "support/TemplateRows.h"
#include "support/TestFolders.h"
#include "support/TimeBounds.h"

#include <QProcess>
#include <QtTest>
#include <atomic>
#include <csignal>
#include <ctime>
#include <optional>
#include <tuple>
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

double monotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// tests/probe_quitguard.cpp, run one way: started, signalled when the test says, and followed to its end.
class ProbeRun {
public:
    explicit ProbeRun(const QString& how)
    {
        m_probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/probe_quitguard"), {how});
    }
    ~ProbeRun()
    {
        if (m_probe.state() != QProcess::NotRunning) {
            m_probe.kill();
            m_probe.waitForFinished(5000);
        }
    }
    QProcess& process() { return m_probe; }
    // Whether the probe has said the line (or ended without it) within the wait.
    bool hasSaid(const QByteArray& line, int waitMs = 10000)
    {
        return QTest::qWaitFor([&] {
            m_said += m_probe.readAllStandardOutput();
            return m_said.split('\n').contains(line) || m_probe.state() != QProcess::Running;
        }, waitMs) && m_said.split('\n').contains(line);
    }
    void signal()
    {
        m_signalledAt = monotonicMs();
        ::kill(pid_t(m_probe.processId()), SIGTERM);
    }
    double signalledAt() const { return m_signalledAt; }
    // Whether it ended by itself within the wait; then its lines are all read.
    bool ended(qint64 waitMs)
    {
        const bool done = m_probe.waitForFinished(int(waitMs));
        m_said += m_probe.readAllStandardOutput();
        m_errors += m_probe.readAllStandardError();
        return done;
    }
    QList<QByteArray> lines() const { return m_said.trimmed().split('\n'); }
    QByteArray said() const { return m_said; }
    QByteArray errors() const { return m_errors; }
    // What the guard's last save was given: its budget, when it ran (monotonic) and how long the guard's
    // thread had waited for a processor by then; empty when the guard never stepped in.
    std::optional<std::tuple<int, double, double>> lastSave() const
    {
        for (const QByteArray& line : lines()) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() == 6 && words.at(0) == "budget")
                return std::make_tuple(words.at(1).toInt(), words.at(3).toDouble(), words.at(5).toDouble());
        }
        return std::nullopt;
    }

private:
    QProcess m_probe;
    QByteArray m_said;
    QByteArray m_errors;
    double m_signalledAt = 0;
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

    // SIGTERM, then a way out (tests/probe_quitguard.cpp) that waits, at any step until the process is
    // gone, is ended, status 0, after the guard's last save: seen waiting for a second, or a save seen
    // asleep for 1.6 s, the save is given what is left until 1.8 s after the signal, and a wait that
    // begins as late as 1.7 s still has its save done by then. One that works, however slowly, or waits
    // inside a disk read or write, a save asleep on another's lock for a while or one that gets no
    // processor, gets through by itself; so does one stopped for longer than the guard's ceiling right
    // after the signal. One that works for good is ended at the ceiling. The guard hears of the signal
    // through the program's handler, also of one that came before it stood or as the program leaves.
    void theGuardEndsOnlyAWayOutThatWaits_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("signal");
        QTest::addColumn<bool>("stopped");
        // For a guard that steps in: the budget it gives, least and most; "through" otherwise.
        QTest::addColumn<int>("least");
        QTest::addColumn<int>("most");
        QTest::addColumn<QByteArray>("said");
        const QByteArray waits = "it waits on something that does not answer";
        QTest::newRow("waits") << "waits" << true << false << 550 << 800 << waits;
        QTest::newRow("waits once main has returned") << "waits at exit" << true << false << 550 << 800 << waits;
        QTest::newRow("a save asleep on another's lock for good") << "saves behind a lock for good" << true << false
                                                                   << 50 << 200 << waits;
        QTest::newRow("works 1.4 s, then waits") << "works 1.4 s, then waits" << true << false << 50 << 400 << waits;
        QTest::newRow("works 1.7 s, then waits") << "works 1.7 s, then waits" << true << false << 50 << 100 << waits;
        QTest::newRow("spins for good") << "spins for good" << true << false << 50 << 50
                                        << QByteArray("within ten seconds of the signal");
        QTest::newRow("signalled before the guard stood") << "signalled before the guard stands" << false << false
                                                          << 550 << 800 << waits;
        QTest::newRow("signalled as it leaves") << "signalled as it leaves" << true << false << 550 << 800 << waits;
        QTest::newRow("works for 1.6 s") << "works" << true << false << 0 << 0 << QByteArray();
        QTest::newRow("1.6 s inside a disk wait") << "in a disk wait" << true << false << 0 << 0 << QByteArray();
        QTest::newRow("a save asleep on another's lock for 1.2 s") << "saves behind a lock" << true << false << 0 << 0
                                                                   << QByteArray();
        QTest::newRow("a save starved of the processor for 2.5 s") << "saves starved of the processor" << true << false
                                                                   << 0 << 0 << QByteArray();
        QTest::newRow("stopped for 11 s right after the signal") << "stopped, then works briefly" << true << true << 0 << 0
                                                                 << QByteArray();
    }
    void theGuardEndsOnlyAWayOutThatWaits()
    {
        QFETCH(QString, how);
        QFETCH(bool, signal);
        QFETCH(bool, stopped);
        QFETCH(int, least);
        QFETCH(int, most);
        QFETCH(QByteArray, said);
        const bool stepsIn = !said.isEmpty();
        const bool ceiling = least == most;
        ProbeRun probe(how);
        QVERIFY(probe.process().waitForStarted(5000));
        QVERIFY(probe.hasSaid("ready"));
        const pid_t pid = pid_t(probe.process().processId());
        QElapsedTimer clock;
        clock.start();
        if (signal)
            probe.signal();
        if (stopped) {
            // It stops itself once the guard knows of the signal; the guard's clock must not count the stop.
            QVERIFY(QTest::qWaitFor([&] { return stateOf(pid) == 'T' || probe.process().state() != QProcess::Running; }, 10000));
            QCOMPARE(stateOf(pid), 'T');
            QTest::qSleep(11000);
            ::kill(pid, SIGCONT);
            clock.restart();
        }
        const qint64 bound = ceiling ? kGuardCeilingEndsItMs : kSignalEndsItMs;
        const bool ended = probe.ended(bound);
        const qint64 took = clock.elapsed();
        QVERIFY2(ended && took < bound, qPrintable(QStringLiteral("%1 ms").arg(took)));
        QCOMPARE(probe.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.process().exitCode(), 0);
        QVERIFY2(probe.lines().last() == (stepsIn ? "the guard stepped in" : "through"), probe.said().constData());
        QVERIFY2(stepsIn ? probe.errors().contains(said) : !probe.errors().contains("did not get through its way out"),
                 probe.errors().constData());
        const auto lastSave = probe.lastSave();
        QCOMPARE(lastSave.has_value(), stepsIn);
        if (!stepsIn)
            return;
        const auto [budget, at, kept] = *lastSave;
        QVERIFY2(budget >= least && budget <= most, qPrintable(QStringLiteral("budget %1 ms").arg(budget)));
        if (ceiling) {
            // The guard's clock never runs ahead of the wall's.
            QVERIFY2(took >= 10000, qPrintable(QStringLiteral("%1 ms").arg(took)));
            return;
        }
        if (!signal)
            return;
        // The budget is what is left of the 1.8 s: the guard counts from the signal, never from later.
        const double since = at - probe.signalledAt();
        QVERIFY2(budget == 50 || budget + since >= 1800 - 1,
                 qPrintable(QStringLiteral("budget %1 ms, %2 ms after the signal").arg(budget).arg(since)));
        // Saving by 1.8 s or so, but for the time the machine kept the guard from running.
        QVERIFY2(since - kept <= kGuardSavesByMs,
                 qPrintable(QStringLiteral("saving %1 ms after the signal, %2 ms of it waiting for a processor")
                                .arg(since).arg(kept)));
    }

    // A template written as its editor closes at the signal, while another program holds the templates'
    // file: let go within the time the guard gives a save, it is saved; held on, the guard leaves at its
    // time, status 0, and names the template and the file it could not wait for.
    void aTemplateSaveUnderWayIsLetFinishOrNamed_data()
    {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<QString>("title");
        QTest::newRow("held 1.5 s") << 1500 << "Retitled at the signal";
        QTest::newRow("held past the budget") << -1 << "Before";
    }
    void aTemplateSaveUnderWayIsLetFinishOrNamed()
    {
        QFETCH(int, holdMs);
        QFETCH(QString, title);
        TestFolders folders;
        const QString file = folders.dataFolder() + QStringLiteral("/templates.sqlite");
        QVERIFY(QDir().mkpath(folders.dataFolder()));
        SqliteDb other;
        QVERIFY(other.open(file, true));
        QVERIFY(other.execute(QString::fromLatin1(kCreateStatement)));
        TemplateRow before;
        before.titel = QStringLiteral("Before");
        QVERIFY(insertTemplate(other, before));
        ProbeRun probe(QStringLiteral("saves a template"));
        QVERIFY(probe.process().waitForStarted(5000));
        QVERIFY(probe.hasSaid("ready"));
        QVERIFY(other.execute("BEGIN EXCLUSIVE"));
        QElapsedTimer clock;
        clock.start();
        probe.signal();
        if (holdMs > 0) {
            QTest::qSleep(int(qMax<qint64>(holdMs - clock.elapsed(), 0)));
            QVERIFY(other.execute("COMMIT"));
        }
        const bool ended = probe.ended(kSignalEndsItMs);
        const qint64 took = clock.elapsed();
        if (holdMs < 0)
            QVERIFY(other.execute("COMMIT"));
        QVERIFY2(ended && took < kSignalEndsItMs, qPrintable(QStringLiteral("%1 ms").arg(took)));
        QCOMPARE(probe.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.process().exitCode(), 0);
        QCOMPARE(stored(other, 1, "titel"), QStringLiteral("text ") + title);
        const QByteArray named = QStringLiteral("the template \u201cRetitled at the signal\u201d is not saved: its write to %1 "
                                                "was still under way.").arg(file).toLocal8Bit();
        QVERIFY2(probe.errors().contains(named) == (holdMs < 0), probe.errors().constData());
        if (holdMs < 0) {
            const auto lastSave = probe.lastSave();
            QVERIFY(lastSave.has_value());
            // Asleep in the save, it was let wait until 1.6 s, and the save's budget is what is left.
            QVERIFY2(std::get<0>(*lastSave) >= 50 && std::get<0>(*lastSave) <= 200,
                     qPrintable(QString::number(std::get<0>(*lastSave))));
        }
    }
};

QTEST_GUILESS_MAIN(QuitGuardTest)
#include "tst_quitguard.moc"

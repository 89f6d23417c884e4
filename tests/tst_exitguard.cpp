// The last handler of a run that does not quit cleanly: an exit() from anywhere (a library that gives
// up, not only Qt on a broken display) runs it first, with the status the process ends with; once the
// guard is gone, nothing runs. And whichever way the process ends, what it said last reaches standard
// error.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

class ExitGuardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void anExitRunsTheHandler_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("said");
        QTest::addColumn<bool>("holdsLock");
        QTest::newRow("exit() while the guard lives") << "exit" << 7 << QByteArray("handler 7\n") << true;
        QTest::newRow("exit() after the guard went") << "after" << 5 << QByteArray() << false;
        QTest::newRow("a clean return") << "return" << 0 << QByteArray() << true;
        QTest::newRow("leaving at once") << "leave now" << 4 << QByteArray() << true;
    }
    // And the program's lock file goes with a run that leaves by exit() or at once, as with one that
    // returns.
    void anExitRunsTheHandler()
    {
        QFETCH(QString, how);
        QFETCH(int, status);
        QFETCH(QByteArray, said);
        QFETCH(bool, holdsLock);
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/probe_exitguard"),
                    {holdsLock ? QStringLiteral("hold the lock, ") + how : how});
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), status);
        QByteArray out = probe.readAllStandardOutput();
        if (holdsLock) {
            const QByteArray lock = out.left(out.indexOf('\n'));
            QVERIFY2(lock.startsWith(QFile::encodeName(runtime.path()) + "/zoka-restolo-"), out.constData());
            out = out.mid(lock.size() + 1);
        }
        QCOMPARE(out, said);
        QCOMPARE(QDir(runtime.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // Standard error a pipe that is full when the last lines are said, its reader reading only a moment
    // later: the way out waits for the writer, and the lines come whole, after what was there before.
    void theLastLinesReachASlowReader_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("crashes");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("fatal");
        QTest::newRow("exit()") << "say, exit" << false << 0 << QByteArray();
        QTest::newRow("leaving at once") << "say, leave now" << false << 3 << QByteArray();
        QTest::newRow("a fatal message") << "say, fatal" << true << 0 << QByteArray("the fatal word\n");
    }
    void theLastLinesReachASlowReader()
    {
        QFETCH(QString, how);
        QFETCH(bool, crashes);
        QFETCH(int, status);
        QFETCH(QByteArray, fatal);
        int ends[2];
        QCOMPARE(::pipe2(ends, O_CLOEXEC), 0);
        const auto closeReader = qScopeGuard([&ends] { ::close(ends[0]); });
        QVERIFY(::fcntl(ends[0], F_SETPIPE_SZ, 4096) >= 4096);
        // Full: the probe's writer waits in its first write until the reader reads.
        ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
        qsizetype filled = 0;
        for (ssize_t put; (put = ::write(ends[1], QByteArray(4096, 'x').constData(), 4096)) > 0;)
            filled += put;
        ::fcntl(ends[1], F_SETFL, 0);
        QProcess probe;
        probe.setChildProcessModifier([ends] {
            ::dup2(ends[1], 2);
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
        });
        probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/probe_exitguard"), {how});
        ::close(ends[1]);
        QVERIFY(probe.waitForStarted(5000));
        QByteArray out;
        QVERIFY(QTest::qWaitFor([&] { return (out += probe.readAllStandardOutput()).contains("said\n"); }, 20000));
        // The reader is slow: the process is on its way out by now.
        QTest::qSleep(100);
        QByteArray received;
        for (;;) {
            pollfd ready{ends[0], POLLIN, 0};
            if (::poll(&ready, 1, 20000) != 1)
                break;
            char buffer[8192];
            const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            received.append(buffer, got);
        }
        QVERIFY(probe.state() == QProcess::NotRunning || probe.waitForFinished(20000));
        QCOMPARE(probe.exitStatus(), crashes ? QProcess::CrashExit : QProcess::NormalExit);
        if (!crashes)
            QCOMPARE(probe.exitCode(), status);
        QCOMPARE(received.left(filled), QByteArray(filled, 'x'));
        QCOMPARE(received.mid(filled), QByteArray("zoka-restolo: the first of the last words\nzoka-restolo: the second\n"
                                                  "zoka-restolo: the last\n") + fatal);
    }
};

QTEST_GUILESS_MAIN(ExitGuardTest)
#include "tst_exitguard.moc"

// Where the single-instance lock lives: never in the shared temporary folder, where another user
// could make it first and keep the program from starting.
#include "platform/SingleInstance.h"
#include "support/LockHolder.h"
#include "support/ScopedEnv.h"
#include "support/TestFolders.h"
#include "support/TimeBounds.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
mode_t modeOf(const QString& path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) ? (info.st_mode & 07777) : 0;
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theLockIsInAPrivateFolder_data()
    {
        QTest::addColumn<QString>("runtime");   // "set", "unset" or "file" (XDG_RUNTIME_DIR names a file)
        QTest::addColumn<QString>("before");    // what stands where the private folder goes
        QTest::addColumn<QString>("atLock");    // what stands at the runtime folder's lock path
        QTest::addColumn<QString>("expected");  // "runtime", "private" or "config"
        QTest::addColumn<QString>("problem");   // the one line said about what could not be used
        QTest::newRow("runtime folder") << "set" << "" << "" << "runtime" << "";
        QTest::newRow("no runtime folder") << "unset" << "" << "" << "private" << "";
        QTest::newRow("runtime folder names a file") << "file" << "" << "" << "private" << "";
        QTest::newRow("private folder there, open to all") << "unset" << "open folder" << "" << "private" << "";
        QTest::newRow("a link in the private folder's place") << "unset" << "link" << "" << "config"
                                                              << "folder %1 for the lock: it is a symbolic link";
        QTest::newRow("a file in the private folder's place") << "unset" << "file" << "" << "config"
                                                              << "folder %1 for the lock: it is not a folder";
        QTest::newRow("private folder made first by another user") << "unset" << "other user's folder" << ""
                                                                   << "config"
                                                                   << "folder %1 for the lock: it belongs to another user";
        // Neither may hold up the start: a pipe is not a lock, a leased file is not waited for.
        QTest::newRow("a named pipe at the lock") << "set" << "" << "pipe" << "private"
                                                  << "lock %2: it is not a file";
        QTest::newRow("a lock file under another's lease") << "set" << "" << "leased" << "private"
                                                           << "lock %2: " + QString::fromLocal8Bit(std::strerror(EWOULDBLOCK));
    }
    void theLockIsInAPrivateFolder()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, before);
        QFETCH(QString, atLock);
        QFETCH(QString, expected);
        QFETCH(QString, problem);
        TestFolders folders;
        QTemporaryDir shared;
        const ScopedEnv tmp("TMPDIR", shared.path());
        const QString runtimeFile = shared.path() + "/not-a-folder";
        writeTextFile(runtimeFile, "x");
        const ScopedEnv xdg("XDG_RUNTIME_DIR", runtime == "set" ? folders.runtimeDir()
                                               : runtime == "file" ? runtimeFile : QString());

        const passwd* user = ::getpwuid(::getuid());
        QVERIFY(user);
        const QString privateFolder = shared.path() + "/runtime-" + QString::fromLocal8Bit(user->pw_name);
        if (before == "open folder") {
            QVERIFY(QDir().mkdir(privateFolder));
            QVERIFY(::chmod(QFile::encodeName(privateFolder).constData(), 0777) == 0);
        } else if (before == "link") {
            QVERIFY(QFile::link(shared.path(), privateFolder));
        } else if (before == "file") {
            writeTextFile(privateFolder, "x");
        } else if (before == "other user's folder") {
            QVERIFY(QDir().mkdir(privateFolder));
            if (::chown(QFile::encodeName(privateFolder).constData(), 65534, 65534) != 0)
                QSKIP("only root gives a folder to another user");
        }
        const QString runtimeLock = folders.runtimeDir() + "/zoka-restolo-" + QString::number(::getuid()) + ".lock";
        int leased = -1;
        const auto oldSigio = ::signal(SIGIO, SIG_IGN);
        const auto restore = qScopeGuard([&] {
            if (leased >= 0)
                ::close(leased);
            ::signal(SIGIO, oldSigio);
        });
        if (atLock == "pipe") {
            QVERIFY(QDir().mkpath(folders.runtimeDir()));
            QVERIFY(::mkfifo(QFile::encodeName(runtimeLock).constData(), 0600) == 0);
        } else if (atLock == "leased") {
            writeTextFile(runtimeLock, "");
            // A read lease: an open for writing waits up to the lease break time (45 s) for it, or is
            // refused at once when it does not block. Breaking it would send this process SIGIO.
            leased = ::open(QFile::encodeName(runtimeLock).constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(leased >= 0);
            QVERIFY(::fcntl(leased, F_SETLEASE, F_RDLCK) == 0);
        }
        // Someone else's lock squatting where the lock once went.
        const QString squatted = shared.path() + "/zoka-restolo-" + QString::number(::getuid()) + ".lock";
        QVERIFY(QDir().mkdir(squatted));

        QElapsedTimer clock;
        clock.start();
        SingleInstance instance;
        const bool acquired = instance.acquire();
        const qint64 took = clock.elapsed();
        QVERIFY(acquired);
        QVERIFY2(took < kAtOnceMs, qPrintable(QString::number(took)));
        const QStringList problems = instance.takeProblems();
        if (problem.isEmpty()) {
            QCOMPARE(problems, QStringList());
        } else {
            QCOMPARE(problems.size(), 1);
            const QString expectedLine = problem.contains("%2") ? problem.arg(runtimeLock) : problem.arg(privateFolder);
            QVERIFY2(problems.first().endsWith(expectedLine), qPrintable(problems.first()));
        }
        const QString folder = QFileInfo(instance.lockPath()).absolutePath();
        if (expected == "runtime") {
            QCOMPARE(folder, folders.runtimeDir());
        } else if (expected == "private") {
            QCOMPARE(folder, privateFolder);
            QCOMPARE(modeOf(folder), mode_t(0700));
        } else {
            QCOMPARE(folder, folders.configFolder());
            QCOMPARE(modeOf(folder), mode_t(0700));
        }
        // A second copy in the same place is still refused.
        SingleInstance second;
        QVERIFY(!second.acquire());
    }

    // A copy that crashed leaves its lock file behind, but not its lock: the next start runs at once.
    // While a copy (here another process) holds the lock, no other start gets it.
    void aLockGoesWithItsHolder()
    {
        TestFolders folders;
        const ScopedEnv xdg("XDG_RUNTIME_DIR", folders.runtimeDir());
        const QString path = SingleInstance().lockPath();
        QProcess holder;
        QVERIFY(startLockHolder(holder, path, 30));
        SingleInstance second;
        QVERIFY(!second.acquire());
        holder.kill();
        QVERIFY(holder.waitForFinished(5000));
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(second.acquire());
        SingleInstance third;
        QVERIFY(!third.acquire());
    }

    // What the quit guard removes as it ends the process from a thread of its own: the lock file this
    // process holds, never one it has let go and a later copy (here another process) holds now.
    void removingTheHeldLocksLeavesOnesLetGo()
    {
        TestFolders folders;
        const ScopedEnv xdg("XDG_RUNTIME_DIR", folders.runtimeDir());
        QString path;
        {
            SingleInstance held;
            QVERIFY(held.acquire());
            path = held.lockPath();
            SingleInstance::removeHeld();
            QVERIFY(!QFileInfo::exists(path));
        }
        {
            SingleInstance letGo;
            QVERIFY(letGo.acquire());
        }
        QProcess later;
        const auto end = qScopeGuard([&later] {
            later.kill();
            later.waitForFinished(5000);
        });
        QVERIFY(startLockHolder(later, path, 30));
        SingleInstance::removeHeld();
        QVERIFY(QFileInfo::exists(path));
        SingleInstance another;
        QVERIFY(!another.acquire());
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"

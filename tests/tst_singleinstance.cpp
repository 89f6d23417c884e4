// Where the single-instance lock lives: never in the shared temporary folder, where another user
// could make it first and keep the program from starting.
#include "platform/SingleInstance.h"
#include "support/ScopedEnv.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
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
        QTest::addColumn<QString>("expected");  // "runtime", "private" or "config"
        QTest::newRow("runtime folder") << "set" << "" << "runtime";
        QTest::newRow("no runtime folder") << "unset" << "" << "private";
        QTest::newRow("runtime folder names a file") << "file" << "" << "private";
        QTest::newRow("private folder there, open to all") << "unset" << "open folder" << "private";
        QTest::newRow("a link in the private folder's place") << "unset" << "link" << "config";
        QTest::newRow("a file in the private folder's place") << "unset" << "file" << "config";
    }
    void theLockIsInAPrivateFolder()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, before);
        QFETCH(QString, expected);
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
        }
        // Someone else's lock squatting where the lock once went.
        const QString squatted = shared.path() + "/zoka-restolo-" + QString::number(::getuid()) + ".lock";
        QVERIFY(QDir().mkdir(squatted));

        SingleInstance instance;
        QVERIFY(instance.acquire());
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
        holder.start("flock", {"--no-fork", "--exclusive", path, "sleep", "30"});
        QVERIFY(holder.waitForStarted(5000));
        QTRY_VERIFY(QFileInfo::exists(path));
        QTest::qWait(200);
        SingleInstance second;
        QVERIFY(!second.acquire());
        holder.kill();
        QVERIFY(holder.waitForFinished(5000));
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(second.acquire());
        SingleInstance third;
        QVERIFY(!third.acquire());
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"

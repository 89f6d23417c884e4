#pragma once
#include "support/TimeBounds.h"

#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QtTest>
#include <sys/stat.h>

// Whether the process holds a flock() lock on the file, as the kernel lists its locks. A process still
// waiting for the lock is listed too ("->" before the type), and holds nothing.
inline bool holdsLock(qint64 pid, const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray inode = ':' + QByteArray::number(quint64(info.st_ino));
    // "1: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF"
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields.at(1) == "FLOCK" && fields.at(4) == QByteArray::number(pid)
            && fields.at(5).endsWith(inode))
            return true;
    }
    return false;
}

// Another process holds the lock for the given seconds, as a running copy does. Returns once it holds
// it: the lock file is there before the lock is taken. A holder whose seconds are up before it is seen
// holding it has held it (flock runs sleep only with the lock).
inline bool startLockHolder(QProcess& holder, const QString& path, int seconds)
{
    holder.start(QStringLiteral("flock"), {QStringLiteral("--no-fork"), QStringLiteral("--exclusive"), path,
                                          QStringLiteral("sleep"), QString::number(seconds)});
    if (!holder.waitForStarted(int(kAtOnceMs)))
        return false;
    const qint64 pid = holder.processId();
    const auto heldAndGone = [&holder] {
        return holder.state() == QProcess::NotRunning && holder.exitStatus() == QProcess::NormalExit
            && holder.exitCode() == 0;
    };
    return QTest::qWaitFor([&] { return holdsLock(pid, path) || holder.state() == QProcess::NotRunning; },
                           int(kHelperReadyMs))
        && (holder.state() == QProcess::Running || heldAndGone());
}

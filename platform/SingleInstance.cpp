#include "platform/SingleInstance.h"
#include "platform/AppFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Without XDG_RUNTIME_DIR: a folder of the user's own in the temporary folder, mode 0700, as Qt makes
// one, never the shared temporary folder itself, where another user could make the lock first. Empty
// when the place is taken by something that is not our own folder.
QString privateRuntimeFolder()
{
    const passwd* user = ::getpwuid(::getuid());
    const QString name = user ? QString::fromLocal8Bit(user->pw_name) : QString::number(::getuid());
    const QString folder = QDir::tempPath() + QStringLiteral("/runtime-") + name;
    const QByteArray path = QFile::encodeName(folder);
    ::mkdir(path.constData(), 0700);
    struct stat info = {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return QString();
    if ((info.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return QString();
    return folder;
}
} // namespace

SingleInstance::SingleInstance()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = privateRuntimeFolder();
    if (folder.isEmpty())
        folder = AppFolders::configFolder();
    m_path = folder + QStringLiteral("/zoka-restolo-") + QString::number(getuid()) + QStringLiteral(".lock");
    m_lock = std::make_unique<QLockFile>(m_path);
    // A lock left by a crashed copy is taken over at once.
    m_lock->setStaleLockTime(0);
}

bool SingleInstance::acquire()
{
    return m_lock->tryLock(0);
}

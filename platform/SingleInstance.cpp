#include "platform/SingleInstance.h"
#include "platform/AppFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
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
}

SingleInstance::~SingleInstance()
{
    if (m_fd < 0)
        return;
    // Removed while still held: a copy that opened this file before waits on a file no one will hold
    // again and sees that it is gone (acquire() checks), so it never runs beside the next holder.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
}

bool SingleInstance::acquire()
{
    if (m_fd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(m_path);
    // The holder removes the file on its way out; a lock taken on a file that is no longer the one at
    // the path is worth nothing, and the next try opens the new one.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        struct stat held = {};
        struct stat atPath = {};
        if (::fstat(fd, &held) == 0 && ::lstat(path.constData(), &atPath) == 0 && held.st_dev == atPath.st_dev
            && held.st_ino == atPath.st_ino) {
            m_fd = fd;
            return true;
        }
        ::close(fd);
    }
    return false;
}

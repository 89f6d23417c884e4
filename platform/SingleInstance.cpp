#include "platform/SingleInstance.h"
#include "platform/AppFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
// The lock files this process holds, for removeHeld() from another thread. Never freed: that thread may
// run while the statics go.
struct HeldFiles {
    std::mutex mutex;
    std::vector<QByteArray> paths;
    // A child made by fork() has a copy of the list, but holds none of them.
    pid_t holder = 0;
};
HeldFiles& heldFiles()
{
    static HeldFiles* const instance = new HeldFiles;
    return *instance;
}

// Without XDG_RUNTIME_DIR: a folder of the user's own in the temporary folder, mode 0700, as Qt makes
// one, never the shared temporary folder itself, where another user could make the lock first.
QString privateRuntimeFolder()
{
    const passwd* user = ::getpwuid(::getuid());
    const QString name = user ? QString::fromLocal8Bit(user->pw_name) : QString::number(::getuid());
    return QDir::tempPath() + QStringLiteral("/runtime-") + name;
}

// Makes the folder when it is missing; why it cannot hold the lock, or empty when it can.
QString privateFolderProblem(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    ::mkdir(path.constData(), 0700);
    struct stat info = {};
    if (::lstat(path.constData(), &info) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("it is a symbolic link");
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("it is not a folder");
    if (info.st_uid != ::getuid())
        return QStringLiteral("it belongs to another user");
    if ((info.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}

QString lockIn(const QString& folder)
{
    return folder + QStringLiteral("/zoka-restolo-") + QString::number(::getuid()) + QStringLiteral(".lock");
}

QString reasonFor(int error)
{
    switch (error) {
    case ELOOP:
        return QStringLiteral("it is a symbolic link");
    case EISDIR:
        return QStringLiteral("it is a folder");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}
} // namespace

SingleInstance::SingleInstance()
{
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        m_paths << lockIn(folder);
    else
        addFallback();
}

// Every copy tries the same places in the same order, so copies that meet the same broken place meet
// again at the next. The folders are made only when they are needed.
bool SingleInstance::addFallback()
{
    for (;;) {
        QString path;
        switch (m_fallbacks++) {
        case 0: {
            const QString own = privateRuntimeFolder();
            const QString problem = privateFolderProblem(own);
            if (problem.isEmpty())
                path = lockIn(own);
            else
                m_problems << QStringLiteral("cannot use the folder %1 for the lock: %2").arg(own, problem);
            break;
        }
        case 1:
            path = lockIn(AppFolders::configFolder());
            break;
        default:
            return false;
        }
        if (!path.isEmpty() && !m_paths.contains(path)) {
            m_paths << path;
            return true;
        }
    }
}

SingleInstance::~SingleInstance()
{
    if (m_fd < 0)
        return;
    // Removed while still held: a copy that opened this file before waits on a file no one will hold
    // again and sees that it is gone (tryPath checks), so it never runs beside the next holder.
    {
        HeldFiles& held = heldFiles();
        std::lock_guard lock(held.mutex);
        const auto it = std::find(held.paths.begin(), held.paths.end(), QFile::encodeName(lockPath()));
        if (it != held.paths.end()) {
            ::unlink(it->constData());
            held.paths.erase(it);
        }
    }
    ::close(m_fd);
}

void SingleInstance::removeHeld()
{
    HeldFiles& held = heldFiles();
    std::lock_guard lock(held.mutex);
    if (held.holder != ::getpid())
        return;
    for (const QByteArray& path : held.paths)
        ::unlink(path.constData());
    held.paths.clear();
}

QStringList SingleInstance::takeProblems()
{
    return std::exchange(m_problems, {});
}

bool SingleInstance::acquire()
{
    if (m_fd >= 0)
        return true;
    while (usable()) {
        switch (tryPath(m_paths.at(m_current))) {
        case Outcome::Taken:
            return true;
        case Outcome::Held:
            return false;
        case Outcome::Unusable:
            ++m_current;
            if (m_current == m_paths.size())
                addFallback();
            break;
        }
    }
    return false;
}

SingleInstance::Outcome SingleInstance::tryPath(const QString& lockFile)
{
    const QByteArray path = QFile::encodeName(lockFile);
    const auto unusable = [&](const QString& why) {
        m_problems << QStringLiteral("cannot use the lock %1: %2").arg(lockFile, why);
        return Outcome::Unusable;
    };
    // The holder removes the file on its way out; a lock taken on a file that is no longer the one at
    // the path is worth nothing, and the next try opens the new one.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0)
            return unusable(reasonFor(errno));
        struct stat held = {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::getuid()) {
            const bool regular = S_ISREG(held.st_mode);
            ::close(fd);
            return unusable(regular ? QStringLiteral("it belongs to another user") : QStringLiteral("it is not a file"));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            // Only a lock that another process holds means another copy.
            if (error == EWOULDBLOCK)
                return Outcome::Held;
            return unusable(reasonFor(error));
        }
        struct stat atPath = {};
        if (::lstat(path.constData(), &atPath) == 0 && held.st_dev == atPath.st_dev && held.st_ino == atPath.st_ino) {
            m_fd = fd;
            HeldFiles& files = heldFiles();
            std::lock_guard lock(files.mutex);
            files.paths.push_back(path);
            files.holder = ::getpid();
            return Outcome::Taken;
        }
        ::close(fd);
    }
    return Outcome::Held;
}

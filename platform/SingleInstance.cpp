#include "platform/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <unistd.h>

SingleInstance::SingleInstance()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::tempPath();
    m_path = folder + QStringLiteral("/zoka-restolo-") + QString::number(getuid()) + QStringLiteral(".lock");
    m_lock = std::make_unique<QLockFile>(m_path);
    // A lock left by a crashed copy is taken over at once.
    m_lock->setStaleLockTime(0);
}

bool SingleInstance::acquire()
{
    return m_lock->tryLock(0);
}

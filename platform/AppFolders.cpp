#include "platform/AppFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace AppFolders {

namespace {
QString g_resourcesOverride;

QString xdgFolder(const char* variable, const QString& fallbackBelowHome)
{
    QString base = qEnvironmentVariable(variable);
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + fallbackBelowHome;
    return base + QLatin1Char('/') + QLatin1String(kDomain);
}
} // namespace

bool ensurePrivateFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    QDir dir(folder);
    if (!dir.exists() && !dir.mkpath(QStringLiteral(".")))
        return false;
    // Also when it was there before: the notes of templates and the settings are the user's alone.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

QString applicationDataFolder()
{
    const QString folder = xdgFolder("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    ensurePrivateFolder(folder);
    return folder;
}

QString configFolder()
{
    const QString folder = xdgFolder("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    ensurePrivateFolder(folder);
    return folder;
}

void setResourcesFolderOverride(const QString& folder)
{
    g_resourcesOverride = folder;
}

QString resourcesFolder()
{
    if (!g_resourcesOverride.isEmpty())
        return QFileInfo(g_resourcesOverride).isDir() ? g_resourcesOverride : QString();
    const QString bin = QCoreApplication::applicationDirPath();
    // The build tree, then the installed layout found from the executable (so a prefix chosen at
    // install time or a DESTDIR copy works), then the prefix the build was configured with.
    const QString candidates[] = {bin + QStringLiteral("/resources"),
                                  QDir::cleanPath(bin + QLatin1Char('/') + QLatin1String(RESTOLO_RELATIVE_RESOURCES)),
                                  QStringLiteral(RESTOLO_INSTALLED_RESOURCES)};
    for (const QString& folder : candidates)
        if (QFileInfo(folder).isDir())
            return folder;
    return QString();
}

} // namespace AppFolders

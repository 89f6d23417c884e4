#include "platform/AppFolders.h"
#include "platform/ErrorOutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace AppFolders {

namespace {
QString g_resourcesOverride;

// Asked once: the entry does not change while the program runs.
QString passwordDatabaseHome()
{
    static const QString home = [] {
        const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(suggested > 0 ? size_t(suggested) : size_t(16384));
        passwd entry = {};
        passwd* found = nullptr;
        int error = 0;
        while ((error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE
               && buffer.size() < (size_t(1) << 20))
            buffer.resize(buffer.size() * 2);
        if (error != 0 || !found || !found->pw_dir || found->pw_dir[0] == '\0')
            return QString();
        return QDir::cleanPath(QFile::decodeName(found->pw_dir));
    }();
    return home;
}

QString xdgFolder(const char* variable, const QString& fallbackBelowHome)
{
    QString base = qEnvironmentVariable(variable);
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = homeFolder() + fallbackBelowHome;
    return base + QLatin1Char('/') + QLatin1String(kDomain);
}
} // namespace

QString homeFolder()
{
    // A service started without an environment has no HOME; Qt would then answer the root folder.
    if (!qEnvironmentVariableIsEmpty("HOME"))
        return QDir::homePath();
    const QString home = passwordDatabaseHome();
    if (!home.isEmpty())
        return home;
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        ErrorOutput::say(QStringLiteral("HOME is not set and the password database names no home folder for user %1; "
                                        "settings, record and templates go below %2.")
                             .arg(::getuid())
                             .arg(QDir::homePath()));
    return QDir::homePath();
}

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

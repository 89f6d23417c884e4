/*
 * Reports on the running program: where its executable lies, taken from /proc, and the four
 * version numbers fixed when it was built. The numbers are also turned into the strings the
 * interface shows. Every string is rebuilt from the four number functions on each call, so all of
 * them always agree.
 */
#include "core/AppInfo.h"

#include <QSysInfo>

namespace AppInfo {

std::optional<QFileInfo> ExecutableFile()
{
    // /proc/self/exe is a symbolic link to the running binary, so its target is the executable's
    // path; an empty target means the link could not be read.
    const QFileInfo link(QStringLiteral("/proc/self/exe"));
    const QString target = link.symLinkTarget();
    if (target.isEmpty())
        return std::nullopt;
    QFileInfo file(target);
    if (!file.exists())
        return std::nullopt; // deleted or replaced while running
    return file;
}

qint32 MajorVersion() { return RESTOLO_VERSION_MAJOR; }
qint32 MinorVersion() { return RESTOLO_VERSION_MINOR; }
qint32 BugVersion() { return RESTOLO_VERSION_PATCH; }
qint32 NonReleaseVersion() { return RESTOLO_VERSION_BUILD; }

QString ShortVersion()
{
    // Each arg fills the lowest remaining marker, so the order of the calls decides which number
    // lands where.
    return QStringLiteral("%1.%2.%3").arg(MajorVersion()).arg(MinorVersion()).arg(BugVersion());
}

QString LongVersion()
{
    return QStringLiteral("%1 (Build %2)").arg(ShortVersion()).arg(NonReleaseVersion());
}

QString PackageInfo()
{
    // The two-string arg fills %1 and %2 in a single pass, so text inside the version string is
    // never substituted again.
    return QStringLiteral("zoka-restolo %1 %2").arg(ShortVersion(), QSysInfo::currentCpuArchitecture());
}

QString VersionLabelText()
{
    return QStringLiteral("Version: %1.%2.%3 (Build: %4)")
        .arg(MajorVersion()).arg(MinorVersion()).arg(BugVersion()).arg(NonReleaseVersion());
}

} // namespace AppInfo

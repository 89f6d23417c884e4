/*
 * Holds the update engine's address, host and display name, and reads and writes its own text
 * preferences through PreferenceDomain, synchronizing after each save. Init fills these values and
 * counts a silent check only from the second launch on, when automatic checks are not switched
 * off. It then sets the second-launch flag, so the first run never counts one.
 */
#include "update/UpdaterEngine.h"
#include "platform/PreferenceDomain.h"
#include "platform/TextEquality.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace UpdaterEngine {

QString URL;
QString domainName;
QString appname;
int silentChecksRequested = 0;

QString findDomainName(const QString& url)
{
    // For example, "x//host/path" gives "host". Text without "//" gives an empty host, and one
    // with no later "/" gives everything after the "//".
    const int start = url.indexOf(QStringLiteral("//"));
    if (start < 0)
        return QString();
    const int from = start + 2;
    const int end = url.indexOf(QLatin1Char('/'), from);
    return end < 0 ? url.mid(from) : url.mid(from, end - from);
}

void Init(const QString& url, const QString& displayName, bool /*tryBundledUpdater*/)
{
    URL = url;
    domainName = findDomainName(url);
    appname = displayName;
    if (appname.isEmpty()) {
        appname = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        // Each ending is removed at its first place anywhere in the name, not only at its end:
        // "tool.debug.exe" loses ".exe", then ".debug", and becomes "tool".
        for (const char* ending : {".exe", ".app", ".debug"}) {
            const int at = appname.indexOf(QLatin1String(ending));
            if (at >= 0)
                appname.remove(at, int(qstrlen(ending)));
        }
    }
    // No update framework is ever bundled here, so the engine's own check is the one that runs.
    if (SecondLaunchFlag() && automaticallyCheckForUpdates())
        ++silentChecksRequested;
    setSecondLaunchFlag(true);
}

void CheckForUpdates()
{
}

QString LoadPrefValue(const QString& key)
{
    const QJsonValue value = PreferenceDomain().copyAppValue(key);
    // A missing or non-text value reads as empty text.
    return value.isString() ? value.toString() : QString();
}

void SavePrefValue(const QString& key, const QString& value)
{
    PreferenceDomain domain;
    domain.setAppValue(key, value);
    domain.appSynchronize();
}

QString LastUpdateVersion()
{
    return LoadPrefValue(QStringLiteral("LastUpdateVersion"));
}

void setLastUpdateVersion(const QString& version)
{
    SavePrefValue(QStringLiteral("LastUpdateVersion"), version);
}

bool SecondLaunchFlag()
{
    return textEquals(LoadPrefValue(QStringLiteral("SecondLaunchFlag")), QStringLiteral("true"));
}

void setSecondLaunchFlag(bool value)
{
    SavePrefValue(QStringLiteral("SecondLaunchFlag"), value ? QStringLiteral("true") : QStringLiteral("false"));
}

bool automaticallyCheckForUpdates()
{
    // Only a stored "false" turns checks off, so a missing or empty value leaves them on.
    return !textEquals(LoadPrefValue(QStringLiteral("automaticallyChecksForUpdates")), QStringLiteral("false"));
}

void setAutomaticallyCheckForUpdates(bool value)
{
    SavePrefValue(QStringLiteral("automaticallyChecksForUpdates"),
                  value ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace UpdaterEngine

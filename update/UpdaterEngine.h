#pragma once
#include <QString>

// The update engine's state and its own preference values (texts in the program's preferences domain,
// outside the settings cache). The feed check itself is not built yet: Init records what it is given.
namespace UpdaterEngine {

extern QString URL;
extern QString domainName;
extern QString appname;
// How many times Init was asked for a silent feed check in this run (the check is not built yet).
extern int silentChecksRequested;

void Init(const QString& url, const QString& displayName, bool tryBundledUpdater);
// A manual check through a bundled update framework; there is none on this platform.
void CheckForUpdates();

QString LoadPrefValue(const QString& key);
void SavePrefValue(const QString& key, const QString& value);

QString LastUpdateVersion();
void setLastUpdateVersion(const QString& version);
bool SecondLaunchFlag();
void setSecondLaunchFlag(bool value);
bool automaticallyCheckForUpdates();
void setAutomaticallyCheckForUpdates(bool value);

// The host of an address: the text between the first "//" and the next "/".
QString findDomainName(const QString& url);

} // namespace UpdaterEngine

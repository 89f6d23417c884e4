#pragma once
#include <QString>

// Where the program keeps its files on a freedesktop system.
namespace AppFolders {

// Name of the program's own folder below the data and config folders.
inline constexpr const char* kDomain = "com.tarnwick.restolo";

// The user's home: $HOME, else the password database's entry for this user, as GLib finds it. When
// neither names one, the root folder, as Qt's own answer, said once on standard error.
QString homeFolder();

// $XDG_DATA_HOME/com.tarnwick.restolo, created when missing, mode 0700.
QString applicationDataFolder();

// $XDG_CONFIG_HOME/com.tarnwick.restolo, created when missing, mode 0700.
QString configFolder();

// The pictures and sounds: resources/ beside the executable (build tree), else the installed copy,
// <bindir>/../share/zoka-restolo/resources, wherever the program was installed. Empty when none exists.
QString resourcesFolder();

// Tests point the program at a resources folder of their own; an empty text restores the default.
void setResourcesFolderOverride(const QString& folder);

// Creates the folder (and its parents) if needed and gives it mode 0700.
bool ensurePrivateFolder(const QString& folder);

} // namespace AppFolders

#pragma once
#include <QFileInfo>
#include <QString>
#include <optional>

// What the program knows of itself: its executable and its version, fixed when it was built.
// These stand for the application object's read-only properties of the same names.
namespace AppInfo {

// The running executable (resolved from /proc/self/exe), or nothing when it cannot be found.
std::optional<QFileInfo> ExecutableFile();

qint32 MajorVersion();
qint32 MinorVersion();
qint32 BugVersion();
qint32 NonReleaseVersion();

// "1.2.3": major, minor and bug-fix numbers.
QString ShortVersion();
// "1.2.3 (Build 4)".
QString LongVersion();
// The package name, version and machine ("zoka-restolo 1.2.3 x86_64").
QString PackageInfo();

// "Version: 1.2.3 (Build: 4)", as the About box and the service center's pages show it.
QString VersionLabelText();

} // namespace AppInfo

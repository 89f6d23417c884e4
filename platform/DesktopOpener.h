#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// Opens an address or a file with the desktop's own program for it (xdg-open), and is the one way the
// program starts another program. What it starts runs on its own (nothing waits for it, it outlives
// this process) and gets the standard streams and nothing else of ours: every other descriptor closes
// as the program starts, whoever opened it (curl's connections and its internal pairs included).
namespace DesktopOpener {

// False when nothing could be started for it.
bool open(const QUrl& url);
// Starts program (a name looked up in PATH, or a path) with arguments; false when it could not start.
bool startDetached(const QString& program, const QStringList& arguments);

// Tests stand in for the desktop: addresses of the scheme go to handler instead (its answer is
// open()'s); an empty handler brings the desktop back.
using Handler = std::function<bool(const QUrl& url)>;
void setHandler(const QString& scheme, Handler handler);

} // namespace DesktopOpener

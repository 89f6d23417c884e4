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

// False when nothing could be started for it; error then holds the errno of the failed start (ENOENT
// when there is no opener, EPERM when a test's stand-in refuses).
bool open(const QUrl& url, int* error = nullptr);
// Starts program (a name looked up in PATH, or a path) with arguments; false when it could not start.
// It starts as from a clean shell: every signal disposition the default, no signal blocked.
bool startDetached(const QString& program, const QStringList& arguments, int* error = nullptr);
// What a failed open's error means, for a line on standard error.
QString cause(int error);
// open(), and a line on standard error naming the cause when it fails.
bool openOrSay(const QUrl& url);

// Tests stand in for the desktop: addresses of the scheme go to handler instead (its answer is
// open()'s); an empty handler brings the desktop back.
using Handler = std::function<bool(const QUrl& url)>;
void setHandler(const QString& scheme, Handler handler);

} // namespace DesktopOpener

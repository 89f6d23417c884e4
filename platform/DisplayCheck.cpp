/*
 * Decides, before Qt starts, whether the window system Qt would pick has a display. It reads the
 * platform list from -platform or QT_QPA_PLATFORM, or falls back to xcb plus Wayland when the
 * session looks like Wayland. It then opens a real connection through libxcb or libwayland-client,
 * loaded at run time. A library that cannot be loaded counts as a display found, so a message
 * comes only when every platform tried refused.
 */
#include "platform/DisplayCheck.h"

#include "platform/LibrarySymbols.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QtGlobal>
#include <cstring>
#include <tuple>

namespace DisplayCheck {

namespace {
// Unknown means the library or a symbol was missing; whyNone treats it like Opened and does not
// judge.
enum class Answer { Opened, NotOpened, Unknown };

// An X connection opened and closed again, through the library Qt's X11 plugin uses.
Answer openX()
{
    void* xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb)
        return Answer::Unknown;
    void* (*connect)(const char*, int*) = nullptr;
    int (*hasError)(void*) = nullptr;
    void (*disconnect)(void*) = nullptr;
    if (!resolveSymbol(xcb, connect, "xcb_connect") || !resolveSymbol(xcb, hasError, "xcb_connection_has_error")
        || !resolveSymbol(xcb, disconnect, "xcb_disconnect"))
        return Answer::Unknown;
    // A null name means DISPLAY is used; a failed connect can still return a connection in an
    // error state, so the error is checked and it is disconnected all the same.
    void* connection = connect(nullptr, nullptr);
    const bool opened = connection && hasError(connection) == 0;
    if (connection)
        disconnect(connection);
    return opened ? Answer::Opened : Answer::NotOpened;
}

Answer openWayland()
{
    void* client = ::dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!client)
        return Answer::Unknown;
    void* (*connect)(const char*) = nullptr;
    void (*disconnect)(void*) = nullptr;
    if (!resolveSymbol(client, connect, "wl_display_connect") || !resolveSymbol(client, disconnect, "wl_display_disconnect"))
        return Answer::Unknown;
    // A null name means WAYLAND_DISPLAY, or the library's default socket when it is unset.
    void* display = connect(nullptr);
    if (display)
        disconnect(display);
    return display ? Answer::Opened : Answer::NotOpened;
}

// The platforms Qt is told to try, in its order; empty when it is left to choose.
QList<QByteArray> platformsAskedFor(int argc, char* argv[])
{
    QByteArray names = qgetenv("QT_QPA_PLATFORM");
    // The last -platform or --platform wins over the environment; i + 1 < argc makes sure a value
    // follows it.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            names = argv[i + 1];
    }
    QList<QByteArray> platforms;
    for (const QByteArray& entry : names.split(';')) {
        // "xcb:option=value": the plugin's name comes before its options.
        const QByteArray name = entry.split(':').first().trimmed();
        if (!name.isEmpty())
            platforms.append(name);
    }
    return platforms;
}

QString displayName(const char* variable)
{
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? QStringLiteral("%1 is not set").arg(QLatin1String(variable))
                           : QStringLiteral("%1 \"%2\" cannot be opened").arg(QLatin1String(variable), value);
}
} // namespace

QString whyNone(int argc, char* argv[])
{
    QList<QByteArray> platforms = platformsAskedFor(argc, argv);
    if (platforms.isEmpty()) {
        // Left to Qt: X11, or Wayland in a Wayland session. Either display will do.
        platforms = {"xcb"};
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariable("XDG_SESSION_TYPE") == "wayland")
            platforms.append("wayland");
    }
    bool x = false;
    bool wayland = false;
    // Any platform other than xcb or a Wayland one ends the check at once, even when others are
    // also listed.
    for (const QByteArray& platform : std::as_const(platforms)) {
        if (platform == "xcb")
            x = true;
        else if (platform.startsWith("wayland"))
            wayland = true;
        else
            return QString();   // offscreen and the like need no display; others are not judged here
    }
    QStringList tried;
    // X is tried before Wayland; the first that opens or cannot be judged returns empty.
    for (const auto& [asked, open, variable] : {std::tuple(x, &openX, "DISPLAY"), std::tuple(wayland, &openWayland, "WAYLAND_DISPLAY")}) {
        if (!asked)
            continue;
        const Answer answer = open();
        if (answer != Answer::NotOpened)
            return QString();
        // With DISPLAY set to :0 this adds: DISPLAY ":0" cannot be opened.
        tried.append(displayName(variable));
    }
    return QStringLiteral("a graphical desktop session is needed, and no display was found (%1).")
        .arg(tried.join(QLatin1String("; ")));
}

} // namespace DisplayCheck

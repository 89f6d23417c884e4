/*
 * Finds libdbus's limit getters and setters once per process and, through the libdbus connection
 * behind a QDBusConnection, raises its received bytes and file descriptors to four times the
 * largest single message. The limits are only raised, never lowered. The two readers report the
 * current limits, or 0 when the library, a symbol or the connection is missing.
 */
#include "platform/SessionBusLimits.h"
#include "platform/LibrarySymbols.h"

#include <QDBusConnection>

namespace {
// Declared and never defined: it only types the pointer that libdbus's functions take.
struct DBusConnection;
// libdbus's connection limits; QtDBus has the library loaded already.
struct LibDBus {
    long (*maxMessageSize)(DBusConnection*) = nullptr;
    long (*maxMessageUnixFds)(DBusConnection*) = nullptr;
    long (*maxReceivedSize)(DBusConnection*) = nullptr;
    long (*maxReceivedUnixFds)(DBusConnection*) = nullptr;
    void (*setMaxReceivedSize)(DBusConnection*, long) = nullptr;
    void (*setMaxReceivedUnixFds)(DBusConnection*, long) = nullptr;
    bool complete = false;
};

const LibDBus& libdbus()
{
    // Built once, on first use; a missing library leaves complete false and every entry point
    // null.
    static const LibDBus api = [] {
        LibDBus l;
        // RTLD_NOLOAD returns the copy already loaded without loading another; a fresh load is the
        // fallback.
        void* library = ::dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_NOLOAD);
        if (!library)
            library = ::dlopen("libdbus-1.so.3", RTLD_NOW);
        if (!library)
            return l;
        const auto resolve = [library](auto& slot, const char* name) { return resolveSymbol(library, slot, name); };
        // The && chain stops at the first missing symbol, so complete is true only with all six;
        // callers use none of them otherwise.
        l.complete = resolve(l.maxMessageSize, "dbus_connection_get_max_message_size")
            && resolve(l.maxMessageUnixFds, "dbus_connection_get_max_message_unix_fds")
            && resolve(l.maxReceivedSize, "dbus_connection_get_max_received_size")
            && resolve(l.maxReceivedUnixFds, "dbus_connection_get_max_received_unix_fds")
            && resolve(l.setMaxReceivedSize, "dbus_connection_set_max_received_size")
            && resolve(l.setMaxReceivedUnixFds, "dbus_connection_set_max_received_unix_fds");
        return l;
    }();
    return api;
}

DBusConnection* connectionOf(const QDBusConnection& connection)
{
    // Null when the connection is not connected, so every caller then falls back to false or 0.
    return connection.isConnected() ? static_cast<DBusConnection*>(connection.internalPointer()) : nullptr;
}

// Messages of the largest size held at once: a few callers may each send one, and the thread that
// answers frees them a moment later.
constexpr long kLargestMessagesHeld = 4;
} // namespace

namespace SessionBusLimits {

bool raise(const QDBusConnection& connection)
{
    const LibDBus& api = libdbus();
    DBusConnection* raw = connectionOf(connection);
    if (!api.complete || !raw)
        return false;
    // Were the largest message 128 MiB, the received limit becomes 512 MiB; a limit already above
    // that is kept.
    const long size = kLargestMessagesHeld * api.maxMessageSize(raw);
    if (api.maxReceivedSize(raw) < size)
        api.setMaxReceivedSize(raw, size);
    const long fds = kLargestMessagesHeld * api.maxMessageUnixFds(raw);
    if (api.maxReceivedUnixFds(raw) < fds)
        api.setMaxReceivedUnixFds(raw, fds);
    return true;
}

long receivedSize(const QDBusConnection& connection)
{
    DBusConnection* raw = connectionOf(connection);
    return libdbus().complete && raw ? libdbus().maxReceivedSize(raw) : 0;
}

long receivedUnixFds(const QDBusConnection& connection)
{
    DBusConnection* raw = connectionOf(connection);
    return libdbus().complete && raw ? libdbus().maxReceivedUnixFds(raw) : 0;
}

} // namespace SessionBusLimits

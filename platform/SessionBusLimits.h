#pragma once

class QDBusConnection;

// libdbus stops reading a connection while the messages it has read and not yet freed pass its limit
// (63 MiB by default), and starts again when one is freed. QtDBus frees a call on the thread that
// answered it, and there it cannot turn reading back on: one call above the limit (the protocol allows
// 128 MiB) would leave the program deaf on the bus for good, names kept. The limits are raised so that
// messages of the largest legal size are read, answered and freed like any other.
namespace SessionBusLimits {
// Several messages of the largest size the connection takes, and their file descriptors, may be held at
// once; false when libdbus's entry points are not there (the connection keeps its own limits).
bool raise(const QDBusConnection& connection);
// What the connection holds at most now: bytes and file descriptors (0, 0 without libdbus).
long receivedSize(const QDBusConnection& connection);
long receivedUnixFds(const QDBusConnection& connection);
} // namespace SessionBusLimits

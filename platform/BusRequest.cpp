/*
 * Makes one D-Bus method call and reports, once and in plain words, why it failed; success reports
 * nothing. On the system bus, libdbus is loaded at run time and a detached thread opens a private
 * connection, calls and pings, reporting through a shared Channel to a Waiter on the application's
 * thread, whose timer gives up when the thread falls silent. On the session bus, Qt's asynchronous
 * calls and a repeating Peer.Ping do the same, and a service that is not running goes to the
 * absent callback instead.
 */
#include "platform/BusRequest.h"

#include "platform/LibrarySymbols.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

// The few calls of libdbus used here, declared as its documentation gives them; the library is the one
// Qt has loaded already.
extern "C" {
struct DBusConnection;
struct DBusMessage;
struct DBusPendingCall;
// The layout follows libdbus's public DBusError so the library can fill name and message in place;
// field order and widths must stay as the library declares them.
struct DBusError {
    const char* name;
    const char* message;
    unsigned int dummy1 : 1;
    unsigned int dummy2 : 1;
    unsigned int dummy3 : 1;
    unsigned int dummy4 : 1;
    unsigned int dummy5 : 1;
    void* padding1;
};
}

namespace BusRequest {

namespace {
using dbus_bool_t = uint32_t;
// The type codes are D-Bus signature characters; kTypeInvalid ends the argument list given to
// message_append_args.
constexpr int kTypeInvalid = 0;
constexpr int kTypeBoolean = 'b';
constexpr int kTypeUint32 = 'u';
constexpr int kTypeString = 's';
constexpr int kMessageTypeError = 3;
// No library timeout on the main call: an authorisation prompt may keep it open for long, and the
// pings bound the wait instead.
constexpr int kTimeoutInfinite = INT_MAX;
// How long the request's thread may stay silent: its own bounds say it first (the connection within
// kConnectMs; once connected, a ping every kAnswerMs, answered within kPingMs). These only stand in for a
// thread held up inside the library, with room for a busy machine.
constexpr int kConnectSilenceMs = kConnectMs + 500;
// Twice a ping interval plus a ping's own bound, so one late ping round does not count as silence.
constexpr int kSilenceMs = 2 * (kAnswerMs + kPingMs);

// Used as the error name when a call failed without the library naming an error.
const QString kNoReply = QStringLiteral("org.freedesktop.DBus.Error.NoReply");

struct LibDBus {
    dbus_bool_t (*threads_init_default)();
    void (*error_init)(DBusError*);
    void (*error_free)(DBusError*);
    dbus_bool_t (*set_error_from_message)(DBusError*, DBusMessage*);
    DBusConnection* (*connection_open_private)(const char*, DBusError*);
    void (*connection_set_exit_on_disconnect)(DBusConnection*, dbus_bool_t);
    void (*connection_close)(DBusConnection*);
    void (*connection_unref)(DBusConnection*);
    DBusMessage* (*connection_send_with_reply_and_block)(DBusConnection*, DBusMessage*, int, DBusError*);
    dbus_bool_t (*connection_send_with_reply)(DBusConnection*, DBusMessage*, DBusPendingCall**, int);
    dbus_bool_t (*connection_read_write_dispatch)(DBusConnection*, int);
    dbus_bool_t (*pending_call_get_completed)(DBusPendingCall*);
    DBusMessage* (*pending_call_steal_reply)(DBusPendingCall*);
    void (*pending_call_unref)(DBusPendingCall*);
    DBusMessage* (*message_new_method_call)(const char*, const char*, const char*, const char*);
    dbus_bool_t (*message_append_args)(DBusMessage*, int, ...);
    void (*message_set_allow_interactive_authorization)(DBusMessage*, dbus_bool_t);
    int (*message_get_type)(DBusMessage*);
    void (*message_unref)(DBusMessage*);

    // Loaded once for the run; nullptr when it cannot be.
    static const LibDBus* get()
    {
        // Static locals are initialised once, even when several threads call get at the same time.
        static LibDBus library;
        static const bool ready = [] {
            // RTLD_LOCAL keeps the symbols out of the global namespace; the handle is kept for the
            // whole run.
            void* handle = ::dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                return false;
            LibDBus& d = library;
            const auto resolve = [handle](auto& slot, const char* name) { return resolveSymbol(handle, slot, name); };
            // One missing symbol leaves the table unusable, and get then returns nullptr.
            const bool complete = resolve(d.threads_init_default, "dbus_threads_init_default")
                && resolve(d.error_init, "dbus_error_init") && resolve(d.error_free, "dbus_error_free")
                && resolve(d.set_error_from_message, "dbus_set_error_from_message")
                && resolve(d.connection_open_private, "dbus_connection_open_private")
                && resolve(d.connection_set_exit_on_disconnect, "dbus_connection_set_exit_on_disconnect")
                && resolve(d.connection_close, "dbus_connection_close")
                && resolve(d.connection_unref, "dbus_connection_unref")
                && resolve(d.connection_send_with_reply_and_block, "dbus_connection_send_with_reply_and_block")
                && resolve(d.connection_send_with_reply, "dbus_connection_send_with_reply")
                && resolve(d.connection_read_write_dispatch, "dbus_connection_read_write_dispatch")
                && resolve(d.pending_call_get_completed, "dbus_pending_call_get_completed")
                && resolve(d.pending_call_steal_reply, "dbus_pending_call_steal_reply")
                && resolve(d.pending_call_unref, "dbus_pending_call_unref")
                && resolve(d.message_new_method_call, "dbus_message_new_method_call")
                && resolve(d.message_append_args, "dbus_message_append_args")
                && resolve(d.message_set_allow_interactive_authorization,
                           "dbus_message_set_allow_interactive_authorization")
                && resolve(d.message_get_type, "dbus_message_get_type") && resolve(d.message_unref, "dbus_message_unref");
            // Thread support must be switched on before connections are used from several threads;
            // if that fails, the library counts as unavailable.
            return complete && d.threads_init_default();
        }();
        return ready ? &library : nullptr;
    }
};

// Waits on the window's thread for what the request's thread reports, and says a failure once: the
// thread's own, or its silence past the bound.
class Waiter : public QObject {
public:
    // Shared by the Waiter and the request's thread; the Waiter pointer is cleared under the mutex
    // when the Waiter gives up or goes, so the thread never posts to a destroyed object.
    struct Channel {
        std::mutex mutex;
        Waiter* waiter = nullptr;
    };

    // Parented to the application so it lives without an owner; it removes itself with deleteLater
    // on success or failure.
    Waiter(Failed failed, std::shared_ptr<Channel> channel)
        : QObject(QCoreApplication::instance())
        , m_failed(std::move(failed))
        , m_channel(std::move(channel))
    {
        m_channel->waiter = this;
        m_silence.setSingleShot(true);
        connect(&m_silence, &QTimer::timeout, this,
                [this] { fail(QStringLiteral("the system bus does not answer")); });
        // The first bound covers opening the connection and the Hello call.
        m_silence.start(kConnectSilenceMs);
    }
    ~Waiter() override
    {
        std::lock_guard<std::mutex> lock(m_channel->mutex);
        m_channel->waiter = nullptr;
    }

    void alive()
    {
        // After a failure m_failed is empty, so a late report of life does not restart the timer.
        if (m_failed)
            m_silence.start(kSilenceMs);
    }
    // Success says nothing; the destructor clears the channel so the thread reports no more.
    void answered() { deleteLater(); }
    void fail(const QString& reason)
    {
        {
            // Given up: the thread hears of it, and reports nothing more.
            std::lock_guard<std::mutex> lock(m_channel->mutex);
            m_channel->waiter = nullptr;
        }
        m_silence.stop();
        deleteLater();
        // Emptying the callback makes a second failure, one already queued before the channel was
        // cleared, say nothing.
        if (const Failed failed = std::exchange(m_failed, Failed()))
            failed(reason);
    }

    // From the request's thread: whether the request is still awaited (no failure said yet).
    static bool waiting(const std::shared_ptr<Channel>& channel)
    {
        std::lock_guard<std::mutex> lock(channel->mutex);
        return channel->waiter != nullptr;
    }

    // From the request's thread: runs what on the waiter's thread, unless the waiter has gone.
    static void report(const std::shared_ptr<Channel>& channel, std::function<void(Waiter*)> what)
    {
        std::lock_guard<std::mutex> lock(channel->mutex);
        // The post happens under the mutex that the destructor also takes, so the Waiter cannot be
        // destroyed between the check and the post; Qt drops a queued call whose context object is
        // destroyed before it runs.
        if (Waiter* waiter = channel->waiter)
            QMetaObject::invokeMethod(waiter, [waiter, what] { what(waiter); }, Qt::QueuedConnection);
    }

private:
    Failed m_failed;
    std::shared_ptr<Channel> m_channel;
    QTimer m_silence;
};

// The request's thread: connects, says hello, calls and waits, pinging the service while it waits.
class SystemBusThread {
public:
    SystemBusThread(const LibDBus& dbus, Call call, std::shared_ptr<Waiter::Channel> channel)
        : d(dbus)
        , m_call(std::move(call))
        , m_channel(std::move(channel))
    {
        // The error must be initialised before any call fills it; the destructor frees it.
        d.error_init(&m_error);
    }
    ~SystemBusThread()
    {
        d.error_free(&m_error);
        // A private connection is closed before its last reference is dropped.
        if (m_connection) {
            d.connection_close(m_connection);
            d.connection_unref(m_connection);
        }
    }

    void run(const QByteArray& address)
    {
        m_connection = d.connection_open_private(address.constData(), &m_error);
        if (!m_connection)
            return fail(QStringLiteral("no system bus could be reached (%1)").arg(errorText()));
        // A lost bus then fails this request rather than ending the program.
        d.connection_set_exit_on_disconnect(m_connection, false);
        // The bus takes no other call before this one.
        if (!callAndWait("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", kConnectMs))
            return fail(plainReason(errorName(), errorText(), QStringLiteral("the system bus")));
        // Connected: the silence bound switches from kConnectSilenceMs to kSilenceMs.
        Waiter::report(m_channel, [](Waiter* waiter) { waiter->alive(); });
        // Connected past the bound, after the user was told it failed: the action is not asked for late.
        if (!Waiter::waiting(m_channel))
            return;

        DBusMessage* message = newCall(m_call.service, m_call.path, m_call.interface, m_call.method);
        if (!message || !appendArguments(message))
            return fail(QStringLiteral("the request could not be made"));
        // Lets the service ask the user for authorisation during the call, which is why the call
        // has no timeout.
        d.message_set_allow_interactive_authorization(message, true);
        DBusPendingCall* pending = nullptr;
        // The library can return success yet no pending call when the connection has gone, so both
        // are required.
        const bool sent = d.connection_send_with_reply(m_connection, message, &pending, kTimeoutInfinite) && pending;
        d.message_unref(message);
        if (!sent)
            return fail(QStringLiteral("the system bus closed the connection"));
        // Every return from here on releases the pending call.
        const auto releasePending = qScopeGuard([this, pending] { d.pending_call_unref(pending); });

        QElapsedTimer sincePing;
        sincePing.start();
        // Each round reads and dispatches for up to 100 ms; completion is checked again after a
        // disconnect because the reply may have arrived just before it.
        while (!d.pending_call_get_completed(pending)) {
            if (!d.connection_read_write_dispatch(m_connection, 100) && !d.pending_call_get_completed(pending))
                return fail(QStringLiteral("the system bus closed the connection"));
            // Every kAnswerMs the service is pinged through org.freedesktop.DBus.Peer; a ping
            // unanswered within kPingMs fails the request, an answered one resets the Waiter's
            // silence timer.
            if (sincePing.elapsed() < kAnswerMs)
                continue;
            if (!callAndWait(m_call.service, m_call.path, "org.freedesktop.DBus.Peer", "Ping", kPingMs))
                return fail(plainReason(errorName(), errorText(), m_call.peer));
            Waiter::report(m_channel, [](Waiter* waiter) { waiter->alive(); });
            sincePing.restart();
        }
        DBusMessage* reply = d.pending_call_steal_reply(pending);
        // No reply counts as refused; an error reply fills m_error so plainReason gets the
        // service's own name and message.
        const bool refused = !reply || d.message_get_type(reply) == kMessageTypeError;
        if (reply && refused)
            d.set_error_from_message(&m_error, reply);
        if (reply)
            d.message_unref(reply);
        if (refused)
            return fail(plainReason(errorName(), errorText(), m_call.peer));
        Waiter::report(m_channel, [](Waiter* waiter) { waiter->answered(); });
    }

private:
    DBusMessage* newCall(const QString& service, const QString& path, const QString& interface, const QString& method)
    {
        return d.message_new_method_call(service.toUtf8().constData(), path.toUtf8().constData(),
                                         interface.toUtf8().constData(), method.toUtf8().constData());
    }

    bool appendArguments(DBusMessage* message)
    {
        // Bool goes as 'b' and UInt as 'u'; any other value goes as its text, so an int 5 is sent
        // as the string 5.
        for (const QVariant& argument : std::as_const(m_call.arguments)) {
            bool appended = false;
            if (argument.typeId() == QMetaType::Bool) {
                // dbus_bool_t is 32 bits wide; the library reads that width through the pointer,
                // which a C++ bool does not have.
                const dbus_bool_t value = argument.toBool();
                appended = d.message_append_args(message, kTypeBoolean, &value, kTypeInvalid);
            } else if (argument.typeId() == QMetaType::UInt) {
                const uint32_t value = argument.toUInt();
                appended = d.message_append_args(message, kTypeUint32, &value, kTypeInvalid);
            } else {
                const QByteArray text = argument.toString().toUtf8();
                const char* value = text.constData();
                // For strings the library takes the address of the char pointer, not the
                // characters.
                appended = d.message_append_args(message, kTypeString, &value, kTypeInvalid);
            }
            if (!appended)
                return false;
        }
        return true;
    }

    // A call with no arguments whose answer is waited for here; false with the error kept when it fails.
    bool callAndWait(const QString& service, const QString& path, const char* interface, const char* method, int timeoutMs)
    {
        DBusMessage* message = newCall(service, path, QLatin1String(interface), QLatin1String(method));
        if (!message)
            return false;
        // Only the arrival of a reply matters; its content is discarded.
        DBusMessage* reply = d.connection_send_with_reply_and_block(m_connection, message, timeoutMs, &m_error);
        d.message_unref(message);
        if (reply)
            d.message_unref(reply);
        return reply != nullptr;
    }

    // A call that could not even be made counts as one not answered.
    QString errorName() const { return m_error.name ? QString::fromUtf8(m_error.name) : kNoReply; }
    // An empty text when the library gave no message.
    QString errorText() const { return QString::fromUtf8(m_error.message ? m_error.message : ""); }

    void fail(const QString& reason)
    {
        // Failure travels through the channel like every report; if the Waiter has already given
        // up, it is dropped.
        Waiter::report(m_channel, [reason](Waiter* waiter) { waiter->fail(reason); });
    }

    const LibDBus& d;
    const Call m_call;
    const std::shared_ptr<Waiter::Channel> m_channel;
    DBusError m_error{};
    DBusConnection* m_connection = nullptr;
};

QByteArray systemBusAddress()
{
    const QByteArray address = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // The well-known socket path when the environment names no system bus.
    return address.isEmpty() ? QByteArrayLiteral("unix:path=/var/run/dbus/system_bus_socket") : address;
}

bool isAbsent(const QString& errorName)
{
    // Both names mean that no process owns the service's name on the bus.
    return errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}
} // namespace

void onSystemBus(const Call& call, Failed failed)
{
    auto channel = std::make_shared<Waiter::Channel>();
    // Made before the thread: its first report finds it.
    new Waiter(std::move(failed), channel);
    const LibDBus* dbus = LibDBus::get();
    if (!dbus) {
        // Even this failure is queued, so failed runs after onSystemBus has returned, never inside
        // it.
        Waiter::report(channel, [](Waiter* waiter) {
            waiter->fail(QStringLiteral("the D-Bus library (libdbus-1) could not be loaded"));
        });
        return;
    }
    try {
        // Left to run on its own: a bus that never answers keeps it, never the window's thread.
        std::thread([dbus, call, channel, address = systemBusAddress()] {
            SystemBusThread(*dbus, call, channel).run(address);
        }).detach();
    } catch (const std::system_error&) {
        Waiter::report(channel, [](Waiter* waiter) { waiter->fail(QStringLiteral("no thread could be started for it")); });
    }
}

void onSessionBus(const Call& call, Failed failed, std::function<void()> absent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // No session bus counts as the service being absent; absent is called here, before
        // onSessionBus returns.
        absent();
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(call.service, call.path, call.interface, call.method);
    message.setArguments(call.arguments);
    // With auto-start off, a service that is not running answers ServiceUnknown and goes to absent
    // instead of being launched.
    message.setAutoStartService(false);
    // Parented to the application; the ping timer and each ping's watcher are its children and go
    // with it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, kTimeoutInfinite), QCoreApplication::instance());
    // Said once: the answer, or a ping that went unanswered first.
    auto conclude = [watcher, failed = std::move(failed)](const QString& reason) {
        watcher->deleteLater();
        // The concluded property lets the first outcome win; an empty reason, a success, reports
        // nothing but still concludes.
        if (!watcher->property("concluded").toBool() && !reason.isEmpty())
            failed(reason);
        watcher->setProperty("concluded", true);
    };
    auto* ping = new QTimer(watcher);
    QObject::connect(ping, &QTimer::timeout, watcher, [bus, call, watcher, conclude] {
        const QDBusMessage question = QDBusMessage::createMethodCall(call.service, call.path,
                                                                     QStringLiteral("org.freedesktop.DBus.Peer"),
                                                                     QStringLiteral("Ping"));
        auto* pinged = new QDBusPendingCallWatcher(bus.asyncCall(question, kPingMs), watcher);
        QObject::connect(pinged, &QDBusPendingCallWatcher::finished, watcher, [call, pinged, conclude] {
            pinged->deleteLater();
            // Only a failed ping concludes; an answered one leaves the main call waiting and the
            // timer running.
            if (pinged->isError())
                conclude(plainReason(pinged->error().name(), pinged->error().message(), call.peer));
        });
    });
    // Not single-shot: pings repeat every kAnswerMs until the watcher is deleted.
    ping->start(kAnswerMs);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [call, watcher, conclude, absent] {
        const QDBusError error = watcher->isError() ? watcher->error() : QDBusError();
        // A missing service goes to absent only if a failed ping has not already concluded the
        // call.
        if (error.isValid() && isAbsent(error.name()) && !watcher->property("concluded").toBool()) {
            watcher->setProperty("concluded", true);
            watcher->deleteLater();
            absent();
            return;
        }
        // An empty reason on success concludes silently.
        conclude(error.isValid() ? plainReason(error.name(), error.message(), call.peer) : QString());
    });
}

QString plainReason(const QString& errorName, const QString& message, const QString& peer)
{
    const auto named = [&errorName](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (errorName == QLatin1String(name))
                return true;
        return false;
    };
    // The bus's own words for these say no more than the plain ones.
    if (isAbsent(errorName))
        return QStringLiteral("%1 is not running").arg(peer);
    // All three names mean the peer gave no answer in time.
    if (named({"org.freedesktop.DBus.Error.NoReply", "org.freedesktop.DBus.Error.Timeout",
               "org.freedesktop.DBus.Error.TimedOut"}))
        return QStringLiteral("%1 does not answer").arg(peer);
    QString plain;
    if (named({"org.freedesktop.DBus.Error.AccessDenied", "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
                    "org.freedesktop.PolicyKit1.Error.NotAuthorized", "org.freedesktop.PolicyKit1.Error.Cancelled"}))
        plain = QStringLiteral("not authorised");
    else if (named({"org.freedesktop.DBus.Error.Disconnected", "org.freedesktop.DBus.Error.NoServer",
                    "org.freedesktop.DBus.Error.AuthFailed"}))
        plain = QStringLiteral("the connection to the bus was lost");
    else
        plain = QStringLiteral("%1 refused").arg(peer);
    // For AccessDenied with message x the result is not authorised (x); with an empty message just
    // not authorised; an unlisted error with peer named the service gives the service refused.
    return message.isEmpty() ? plain : QStringLiteral("%1 (%2)").arg(plain, message);
}

} // namespace BusRequest

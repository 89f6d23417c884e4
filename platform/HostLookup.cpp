#include "platform/HostLookup.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>

namespace HostLookup {

namespace {
Resolver g_resolver;

// The answers of lookups still running reach the event loop only while the application lives.
std::mutex g_postMutex;
bool g_ending = false;

void systemLookup(const QString& host, QObject* context, Answer answer)
{
    static const bool watched = [] {
        qAddPostRoutine([] {
            std::lock_guard lock(g_postMutex);
            g_ending = true;
        });
        return true;
    }();
    Q_UNUSED(watched);
    const QPointer<QObject> target(context);
    const auto shared = std::make_shared<Answer>(std::move(answer));
    const auto post = [target, shared](const QString& address) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [target, shared, address] {
            if (target)
                (*shared)(address);
        }, Qt::QueuedConnection);
    };
    try {
        // A thread of its own, left to itself: the end of the run never waits for a name server.
        std::thread([name = QUrl::toAce(host), post] {
            QString address;
            addrinfo hints{};
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_flags = AI_ADDRCONFIG;
            addrinfo* found = nullptr;
            if (!name.isEmpty() && ::getaddrinfo(name.constData(), nullptr, &hints, &found) == 0 && found) {
                char text[NI_MAXHOST] = {};
                if (::getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0)
                    address = QString::fromLatin1(text);
                ::freeaddrinfo(found);
            }
            std::lock_guard lock(g_postMutex);
            if (g_ending || !QCoreApplication::instance())
                return;
            post(address);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had (a thread limit): the lookup fails as for a name that does not resolve,
        // its answer on the event loop all the same.
        post(QString());
    }
}
} // namespace

void lookup(const QString& host, QObject* context, Answer answer)
{
    if (host.isEmpty()) {
        answer(QString());
        return;
    }
    if (g_resolver)
        g_resolver(host, context, std::move(answer));
    else
        systemLookup(host, context, std::move(answer));
}

void setResolver(Resolver resolver)
{
    g_resolver = std::move(resolver);
}

} // namespace HostLookup

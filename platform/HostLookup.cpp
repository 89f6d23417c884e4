#include "platform/HostLookup.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUrl>
#include <mutex>
#include <netdb.h>
#include <sys/socket.h>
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
    // A thread of its own, left to itself: the end of the run never waits for a name server.
    std::thread([name = QUrl::toAce(host), target = QPointer<QObject>(context), answer = std::move(answer)] {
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
        QMetaObject::invokeMethod(QCoreApplication::instance(), [target, answer, address] {
            if (target)
                answer(address);
        }, Qt::QueuedConnection);
    }).detach();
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

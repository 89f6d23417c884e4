#include "platform/HostLookup.h"

#include <QHostInfo>
#include <QPointer>

namespace HostLookup {

namespace {
Resolver g_resolver;

void systemLookup(const QString& host, QObject* context, Answer answer)
{
    QHostInfo::lookupHost(host, context, [answer = std::move(answer)](const QHostInfo& info) {
        answer(info.error() == QHostInfo::NoError && !info.addresses().isEmpty() ? info.addresses().first().toString()
                                                                                 : QString());
    });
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

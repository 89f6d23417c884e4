#include "platform/MakerAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace MakerAddress {

namespace {
QString valueOf(const char* variable, const char* builtIn)
{
    const QString value = qEnvironmentVariable(variable);
    return value.trimmed().isEmpty() ? QLatin1String(builtIn) : value;
}
} // namespace

bool isLoopback(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // An address in any form the C library reads (127.1 and 0x7f.0.0.1 included, as a URL's host may
    // be written); an IPv6 address also as the IPv4 one it maps.
    const QByteArray text = host.toUtf8();
    in_addr v4{};
    if (::inet_aton(text.constData(), &v4) != 0)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    // A zone (::1%lo) names the interface, not the address.
    const QByteArray address = text.left(text.indexOf('%') < 0 ? text.size() : text.indexOf('%'));
    if (::inet_pton(AF_INET6, address.constData(), &v6) != 1)
        return false;
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

QUrl base(const QString& value)
{
    const QString text = value.trimmed();
    const QUrl url(text.contains(QLatin1String("://")) ? text : QStringLiteral("https://") + text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QUrl();
    // Only scheme, host and port: the callers append their own path.
    QUrl result;
    result.setScheme(scheme);
    result.setHost(url.host());
    result.setPort(url.port());
    return result;
}

QUrl base(const char* variable, const char* builtIn)
{
    return base(valueOf(variable, builtIn));
}

QUrl secureBase(const QString& value)
{
    QUrl url = base(value);
    if (url.isValid() && !(url.scheme() == QLatin1String("http") && isLoopback(url.host())))
        url.setScheme(QStringLiteral("https"));
    return url;
}

QUrl secureBase(const char* variable, const char* builtIn)
{
    return secureBase(valueOf(variable, builtIn));
}

} // namespace MakerAddress

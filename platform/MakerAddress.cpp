#include "platform/MakerAddress.h"

#include <QHostAddress>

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
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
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

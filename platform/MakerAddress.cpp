#include "platform/MakerAddress.h"

#include <QHostAddress>

namespace MakerAddress {

bool isLoopback(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QUrl secureBase(const QString& value)
{
    const QString text = value.trimmed();
    QUrl url = QUrl(text.contains(QLatin1String("://")) ? text : QStringLiteral("https://") + text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QUrl();
    const bool plainAllowed = url.scheme() == QLatin1String("http") && isLoopback(url.host());
    if (!plainAllowed)
        url.setScheme(QStringLiteral("https"));
    // Only scheme, host and port: the callers append their own path.
    QUrl base;
    base.setScheme(url.scheme());
    base.setHost(url.host());
    base.setPort(url.port());
    return base;
}

QUrl secureBase(const char* variable, const char* defaultHost)
{
    QString value = qEnvironmentVariable(variable);
    if (value.trimmed().isEmpty())
        value = QLatin1String(defaultHost);
    return secureBase(value);
}

} // namespace MakerAddress

#pragma once
#include <QString>
#include <optional>

class QUrl;

// The desktop's proxy setting (GNOME, KDE or the http_proxy environment) as libproxy reads it.
// libproxy is opened with the first question, so that a run that fetches nothing never loads it.
namespace SystemProxy {

struct HttpProxy {
    QString host;
    int port = 0;
};

// The first HTTP proxy for the address; none for a direct connection, or without libproxy.
std::optional<HttpProxy> httpProxyFor(const QUrl& address);

} // namespace SystemProxy

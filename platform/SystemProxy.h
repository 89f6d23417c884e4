#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

class QUrl;

// The desktop's proxy setting (GNOME, KDE or the http_proxy environment) as libproxy reads it; without
// libproxy, the environment's http_proxy, https_proxy, all_proxy and no_proxy, read the same way.
// libproxy is opened with the first question, so that a run that fetches nothing never loads it.
namespace SystemProxy {

struct HttpProxy {
    QString host;
    int port = 0;
};

// The first HTTP proxy for the address; none for a direct connection. Can take long (libproxy may
// fetch a PAC file): the transfers ask it on their network thread. Any thread.
std::optional<HttpProxy> httpProxyFor(const QUrl& address);

// The environment's proxy for the address, as libproxy reads the variables: for https, https_proxy (in
// either case); then http_proxy (in lower case only), then all_proxy; none for a host no_proxy names.
std::optional<HttpProxy> environmentProxyFor(const QUrl& address);

// For the tests: the library asked from now on, by name or path (one that cannot be loaded: none).
void useLibraryForTests(const QByteArray& name);

} // namespace SystemProxy

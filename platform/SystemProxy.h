#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

class QUrl;

// The desktop's proxy setting (GNOME, KDE or the http_proxy environment) as libproxy reads it; without
// libproxy, the environment's proxy variables, read as libproxy 0.4 reads them.
// libproxy is opened with the first question, so that a run that fetches nothing never loads it.
namespace SystemProxy {

struct HttpProxy {
    QString host;
    int port = 0;
};

// The first HTTP proxy for the address; none for a direct connection. Can take long (libproxy may
// fetch a PAC file): the transfers ask it on their network thread. Any thread.
std::optional<HttpProxy> httpProxyFor(const QUrl& address);

// The environment's proxy for the address, as libproxy 0.4 reads the variables: for https, https_proxy
// (then HTTPS_PROXY); without either, http_proxy (then HTTP_PROXY); all_proxy is not read. A value must
// start with its scheme. None for a host no_proxy names: the host, ".domain" or "*suffix" (case counts),
// each with ":port" or without, an IPv4 address, network ("/8" or "/255.0.0.0") or "address:port", or
// "<local>" for names without a dot.
std::optional<HttpProxy> environmentProxyFor(const QUrl& address);

// For the tests: the library asked from now on, by name or path (one that cannot be loaded: none).
void useLibraryForTests(const QByteArray& name);

} // namespace SystemProxy

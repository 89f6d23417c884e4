#include "platform/SystemProxy.h"

#include "platform/LibrarySymbols.h"

#include <QRegularExpression>
#include <QUrl>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <netdb.h>

namespace SystemProxy {

namespace {
struct LibProxy {
    void* (*factoryNew)() = nullptr;
    char** (*getProxies)(void*, const char*) = nullptr;
    // libproxy 0.4.16 and later; before, the caller frees each answer and the list.
    void (*freeProxies)(char**) = nullptr;
    void (*factoryFree)(void*) = nullptr;
    void* factory = nullptr;
};

// libproxy's factory is not made for several threads at once.
std::mutex g_mutex;
QByteArray g_libraryName = "libproxy.so.1";
LibProxy g_library;
bool g_tried = false;

// Kept for the rest of the run: the factory keeps what it found out about the network (a PAC file).
const LibProxy* libproxy()
{
    if (!g_tried) {
        g_tried = true;
        g_library = LibProxy();
        void* handle = ::dlopen(g_libraryName.constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle && resolveSymbol(handle, g_library.factoryNew, "px_proxy_factory_new")
            && resolveSymbol(handle, g_library.getProxies, "px_proxy_factory_get_proxies")) {
            resolveSymbol(handle, g_library.freeProxies, "px_proxy_factory_free_proxies");
            resolveSymbol(handle, g_library.factoryFree, "px_proxy_factory_free");
            g_library.factory = g_library.factoryNew();
        }
    }
    return g_library.factory ? &g_library : nullptr;
}

// A variable as getenv reads it: one that is set, even empty, hides the other spelling.
const char* variable(const char* lower, const char* upper)
{
    const char* value = std::getenv(lower);
    return value ? value : std::getenv(upper);
}

// libproxy takes a value for an address when it starts with a scheme and a colon; anything else is no
// proxy (a bare "host:port" is read as the scheme "host").
bool hasScheme(const QByteArray& value)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return scheme.match(QString::fromLatin1(value)).hasMatch();
}

// The first HTTP proxy among libproxy's answers: http://host:port, socks://..., or direct:// for none.
std::optional<HttpProxy> firstHttpProxy(const QList<QByteArray>& answers)
{
    for (const QByteArray& answer : answers) {
        const QUrl proxy(QString::fromUtf8(answer));
        if (proxy.isValid() && proxy.scheme() == QLatin1String("http") && !proxy.host().isEmpty())
            return HttpProxy{proxy.host(QUrl::EncodeUnicode), proxy.port(0)};
    }
    return std::nullopt;
}

std::optional<quint32> ipv4(const QByteArray& text)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (text.isEmpty() || ::getaddrinfo(text.constData(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    const quint32 address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return address;
}

// A no_proxy entry by name: "host", ".domain" or "*suffix", each with ":port" or without. Case counts.
bool namedBy(const QByteArray& host, int port, const QByteArray& entry)
{
    QByteArray name = entry;
    int wantedPort = 0;
    const qsizetype colon = entry.indexOf(':');
    if (colon >= 0 && std::sscanf(entry.constData() + colon + 1, "%d", &wantedPort) == 1)
        name = entry.left(colon);
    else
        wantedPort = 0;
    const bool portMatches = wantedPort == 0 || wantedPort == port;
    if (host == name)
        return portMatches;
    if (name.size() > 1 && name.startsWith('.') && host.endsWith(name))
        return portMatches;
    if (name.size() > 1 && name.startsWith('*') && host.endsWith(name.mid(1)))
        return portMatches;
    return false;
}

// A no_proxy entry by IPv4 address: "a.b.c.d", "a.b.c.d/bits", "a.b.c.d/mask" or "a.b.c.d:port". An IPv6
// address in an address keeps its brackets there and is matched by name only.
bool addressedBy(const QByteArray& host, int port, const QByteArray& entry)
{
    const std::optional<quint32> target = ipv4(host);
    if (!target)
        return false;
    if (const std::optional<quint32> whole = ipv4(entry))
        return *whole == *target;
    const qsizetype slash = entry.indexOf('/');
    if (slash >= 0) {
        const std::optional<quint32> network = ipv4(entry.left(slash));
        const QByteArray mask = entry.mid(slash + 1);
        std::optional<quint32> netmask;
        int bits = 0;
        if (mask.contains('.'))
            netmask = ipv4(mask);
        else if (network && std::sscanf(mask.constData(), "%d", &bits) == 1 && bits >= 0 && bits <= 32)
            netmask = bits == 0 ? ~0u : ~0u << (32 - bits); // "/0" keeps the whole address in libproxy 0.4
        if (network && netmask)
            return (*network & *netmask) == (*target & *netmask);
    }
    const qsizetype colon = entry.lastIndexOf(':');
    unsigned wantedPort = 0;
    if (colon >= 0 && std::sscanf(entry.constData() + colon, ":%u", &wantedPort) == 1 && wantedPort > 0) {
        if (const std::optional<quint32> address = ipv4(entry.left(colon)))
            return *address == *target && qint64(wantedPort) == port;
    }
    return false;
}

// no_proxy as libproxy reads it: entries between commas, blanks around them ignored; "<local>" names
// every host without a dot.
bool bypassed(const QUrl& address, const QByteArray& list)
{
    QByteArray host = address.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int port = address.port(address.scheme() == QLatin1String("https") ? 443 : 80);
    for (const QByteArray& item : list.split(',')) {
        const QByteArray entry = item.trimmed();
        if (entry.isEmpty())
            continue;
        if (namedBy(host, port, entry) || addressedBy(host, port, entry))
            return true;
        if (entry == "<local>" && !host.contains('.') && !host.contains(':'))
            return true;
    }
    return false;
}
} // namespace

std::optional<HttpProxy> environmentProxyFor(const QUrl& address)
{
    // As libproxy 0.4 reads them, so that the answer is the same with it and without.
    const char* value = nullptr;
    if (address.scheme().toLower() == QLatin1String("https"))
        value = variable("https_proxy", "HTTPS_PROXY");
    if (!value)
        value = variable("http_proxy", "HTTP_PROXY");
    if (!value || !hasScheme(value))
        return std::nullopt;
    const char* ignored = variable("no_proxy", "NO_PROXY");
    if (ignored && bypassed(address, ignored))
        return std::nullopt;
    return firstHttpProxy({QByteArray(value)});
}

std::optional<HttpProxy> httpProxyFor(const QUrl& address)
{
    std::lock_guard lock(g_mutex);
    const LibProxy* library = libproxy();
    if (!library)
        return environmentProxyFor(address);
    char** proxies = library->getProxies(library->factory, address.toEncoded().constData());
    if (!proxies)
        return std::nullopt;
    QList<QByteArray> answers;
    for (char** answer = proxies; *answer; ++answer)
        answers.append(QByteArray(*answer));
    if (library->freeProxies) {
        library->freeProxies(proxies);
    } else {
        for (char** answer = proxies; *answer; ++answer)
            std::free(*answer);
        std::free(proxies);
    }
    return firstHttpProxy(answers);
}

void useLibraryForTests(const QByteArray& name)
{
    std::lock_guard lock(g_mutex);
    // The factory of the library asked before goes with it.
    if (g_library.factory && g_library.factoryFree)
        g_library.factoryFree(g_library.factory);
    g_library = LibProxy();
    g_libraryName = name;
    g_tried = false;
}

} // namespace SystemProxy

#include "platform/SystemProxy.h"

#include "platform/LibrarySymbols.h"

#include <QRegularExpression>
#include <QUrl>
#include <cstdlib>
#include <mutex>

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

QByteArray variable(const char* lower, const char* upper = nullptr)
{
    const QByteArray value = qgetenv(lower);
    return value.isEmpty() && upper ? qgetenv(upper) : value;
}

// no_proxy: names and addresses separated by commas or spaces; a name covers its subdomains, a leading
// dot or not; "*" covers every host.
bool bypassed(const QString& host, const QByteArray& list)
{
    const QString wanted = host.toLower();
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    for (QString entry : QString::fromLocal8Bit(list).split(separators, Qt::SkipEmptyParts)) {
        entry = entry.toLower();
        if (entry == QLatin1String("*"))
            return true;
        if (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        if (entry.startsWith(QLatin1Char('[')) && entry.endsWith(QLatin1Char(']')))
            entry = entry.mid(1, entry.size() - 2);
        if (!entry.isEmpty() && (wanted == entry || wanted.endsWith(QLatin1Char('.') + entry)))
            return true;
    }
    return false;
}
} // namespace

std::optional<HttpProxy> environmentProxyFor(const QUrl& address)
{
    // As libproxy reads them, so that the answer is the same with it and without: an https address
    // falls back to http_proxy. HTTP_PROXY is not read: a web server sets it from a request's header.
    QByteArray value = address.scheme().toLower() == QLatin1String("https") ? variable("https_proxy", "HTTPS_PROXY")
                                                                            : QByteArray();
    if (value.isEmpty())
        value = variable("http_proxy");
    if (value.isEmpty())
        value = variable("all_proxy", "ALL_PROXY");
    if (value.isEmpty() || bypassed(address.host(), variable("no_proxy", "NO_PROXY")))
        return std::nullopt;
    const QString text = QString::fromLocal8Bit(value).trimmed();
    const QUrl proxy(text.contains(QLatin1String("://")) ? text : QStringLiteral("http://") + text);
    // An HTTP proxy only, as from libproxy; anything else goes direct.
    if (proxy.scheme().toLower() != QLatin1String("http") || proxy.host().isEmpty())
        return std::nullopt;
    return HttpProxy{proxy.host(QUrl::EncodeUnicode), proxy.port(0)};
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
    // Each answer is an address: http://host:port, socks://..., or direct:// for none.
    std::optional<HttpProxy> found;
    for (char** answer = proxies; *answer && !found; ++answer) {
        const QUrl proxy(QString::fromUtf8(*answer));
        if (proxy.scheme() == QLatin1String("http"))
            found = HttpProxy{proxy.host(QUrl::EncodeUnicode), proxy.port(0)};
    }
    if (library->freeProxies) {
        library->freeProxies(proxies);
    } else {
        for (char** answer = proxies; *answer; ++answer)
            std::free(*answer);
        std::free(proxies);
    }
    return found;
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

#include "platform/SystemProxy.h"

#include "platform/LibrarySymbols.h"

#include <QUrl>
#include <cstdlib>

namespace SystemProxy {

namespace {
struct LibProxy {
    void* (*factoryNew)() = nullptr;
    char** (*getProxies)(void*, const char*) = nullptr;
    // libproxy 0.4.16 and later; before, the caller frees each answer and the list.
    void (*freeProxies)(char**) = nullptr;
    void* factory = nullptr;
};

// Kept for the rest of the run: the factory keeps what it found out about the network (a PAC file).
const LibProxy* libproxy()
{
    static LibProxy library;
    static bool tried = false;
    if (!tried) {
        tried = true;
        void* handle = ::dlopen("libproxy.so.1", RTLD_NOW | RTLD_LOCAL);
        if (handle && resolveSymbol(handle, library.factoryNew, "px_proxy_factory_new")
            && resolveSymbol(handle, library.getProxies, "px_proxy_factory_get_proxies")) {
            resolveSymbol(handle, library.freeProxies, "px_proxy_factory_free_proxies");
            library.factory = library.factoryNew();
        }
    }
    return library.factory ? &library : nullptr;
}
} // namespace

std::optional<HttpProxy> httpProxyFor(const QUrl& address)
{
    const LibProxy* library = libproxy();
    if (!library)
        return std::nullopt;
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

} // namespace SystemProxy

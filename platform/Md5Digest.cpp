#include "platform/Md5Digest.h"

#include "platform/LibrarySymbols.h"
#include <mutex>

namespace {
// The few digest calls of libcrypto, taken from the copy already loaded; none when it is not.
struct Crypto {
    void* (*newContext)() = nullptr;
    void (*freeContext)(void*) = nullptr;
    const void* (*md5)() = nullptr;
    int (*init)(void*, const void*, void*) = nullptr;
    int (*update)(void*, const void*, size_t) = nullptr;
    int (*final)(void*, unsigned char*, unsigned int*) = nullptr;
    bool complete = false;
};

// The table once it is complete, nullptr until then. Any thread.
const Crypto* crypto()
{
    // Looked for again until found: libcurl may load it after the first digest was made.
    static std::mutex mutex;
    static Crypto api;
    std::lock_guard lock(mutex);
    if (!api.complete) {
        void* library = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (!library)
            return nullptr;
        const auto resolve = [library](auto& slot, const char* name) { return resolveSymbol(library, slot, name); };
        Crypto c;
        c.complete = resolve(c.newContext, "EVP_MD_CTX_new") && resolve(c.freeContext, "EVP_MD_CTX_free")
            && resolve(c.md5, "EVP_md5") && resolve(c.init, "EVP_DigestInit_ex")
            && resolve(c.update, "EVP_DigestUpdate") && resolve(c.final, "EVP_DigestFinal_ex");
        // The reference taken here is kept for the rest of the run, like libcurl's; once complete the
        // table never changes again.
        if (c.complete)
            api = c;
    }
    return api.complete ? &api : nullptr;
}
} // namespace

Md5Digest::Md5Digest() = default;

Md5Digest::~Md5Digest()
{
    if (m_context)
        static_cast<const Crypto*>(m_crypto)->freeContext(m_context);
}

void Md5Digest::reset()
{
    m_started = false;
    m_done = false;
    m_result.clear();
    m_fallback.reset();
}

void Md5Digest::start()
{
    // Which digest does the work is chosen with the first bytes.
    m_started = true;
    if (!m_crypto)
        m_crypto = crypto();
    const auto* c = static_cast<const Crypto*>(m_crypto);
    if (!c)
        return;
    if (!m_context)
        m_context = c->newContext();
    if (m_context && c->init(m_context, c->md5(), nullptr) != 1) {
        c->freeContext(m_context);
        m_context = nullptr;
    }
}

void Md5Digest::addData(QByteArrayView data)
{
    if (m_done)
        return;
    if (!m_started)
        start();
    if (m_context)
        static_cast<const Crypto*>(m_crypto)->update(m_context, data.data(), size_t(data.size()));
    else
        m_fallback.addData(data);
}

QByteArray Md5Digest::result()
{
    if (m_done)
        return m_result;
    if (!m_started)
        start();
    m_done = true;
    if (!m_context)
        return m_result = m_fallback.result();
    unsigned char digest[16];
    unsigned int size = 0;
    static_cast<const Crypto*>(m_crypto)->final(m_context, digest, &size);
    return m_result = QByteArray(reinterpret_cast<const char*>(digest), int(size));
}

/*
 * Loads libcurl at run time with dlopen, fills one process-wide table with its entry points, and
 * hands the table out only when every name resolved, the version check passed and global
 * initialisation succeeded. get() makes a single attempt: g_tried and g_ready replay its answer to
 * every later call. failure() explains a nullptr from get(), naming the version when it was too
 * old. release() undoes the global initialisation, and releaseThread() calls OpenSSL's per-thread
 * clean-up when OpenSSL was found.
 */
#include "platform/CurlLibrary.h"

#include "platform/LibrarySymbols.h"
#include "platform/ErrorOutput.h"

#include <QCoreApplication>
#include <initializer_list>

namespace {
CurlLibrary g_library;
// g_tried marks that loading was attempted; g_ready holds whether it succeeded, so a failed
// attempt is never repeated.
bool g_tried = false;
bool g_ready = false;
// The version of a library too old to use, as it names itself.
QString g_olderVersion;
} // namespace

QString CurlLibrary::failure()
{
    // Set only when the library resolved completely but reported an older version; otherwise the
    // message is the general load failure.
    if (!g_olderVersion.isEmpty())
        return QCoreApplication::translate("HTTPSocket", "The network library (libcurl %1) is older than %2, which "
                                                         "this program needs")
            .arg(g_olderVersion, QLatin1String(RESTOLO_LIBCURL_MINIMUM));
    return QCoreApplication::translate("HTTPSocket", "The network library (libcurl) could not be loaded");
}

const CurlLibrary* CurlLibrary::get()
{
    if (g_tried)
        return g_ready ? &g_library : nullptr;
    // Set before any step that can fail, so a missing or incomplete library gives nullptr on every
    // later call without another dlopen.
    g_tried = true;
    // Kept loaded for the rest of the run.
    void* handle = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    const auto resolve = [handle](auto& slot, const char* name) { return resolveSymbol(handle, slot, name); };
    CurlLibrary& c = g_library;
    // The && chain stops at the first name that does not resolve, so complete is false and later
    // slots stay nullptr.
    const bool complete = resolve(c.global_init, "curl_global_init") && resolve(c.global_cleanup, "curl_global_cleanup")
        && resolve(c.easy_init, "curl_easy_init") && resolve(c.easy_setopt, "curl_easy_setopt")
        && resolve(c.easy_getinfo, "curl_easy_getinfo") && resolve(c.easy_cleanup, "curl_easy_cleanup")
        && resolve(c.easy_strerror, "curl_easy_strerror") && resolve(c.easy_pause, "curl_easy_pause") && resolve(c.multi_init, "curl_multi_init")
        && resolve(c.multi_setopt, "curl_multi_setopt") && resolve(c.multi_add_handle, "curl_multi_add_handle")
        && resolve(c.multi_remove_handle, "curl_multi_remove_handle")
        && resolve(c.multi_socket_action, "curl_multi_socket_action")
        && resolve(c.multi_info_read, "curl_multi_info_read") && resolve(c.multi_assign, "curl_multi_assign")
        && resolve(c.multi_cleanup, "curl_multi_cleanup") && resolve(c.slist_append, "curl_slist_append")
        && resolve(c.slist_free_all, "curl_slist_free_all");
    // An older library ignores options the transfers rely on (letting a transfer go would wait for its
    // name lookup): not used, and said once.
    decltype(&curl_version_info) versionInfo = nullptr;
    const curl_version_info_data* version = resolve(versionInfo, "curl_version_info") ? versionInfo(CURLVERSION_NOW) : nullptr;
    // Only a complete library is checked; a curl_version_info that cannot be resolved counts as
    // too old.
    if (complete && (!version || version->version_num < RESTOLO_LIBCURL_MINIMUM_NUM)) {
        g_olderVersion = version && version->version ? QString::fromUtf8(version->version)
                                                     : QStringLiteral("of unknown version");
        ErrorOutput::say(QStringLiteral("%1; no transfers.").arg(failure()));
        return nullptr;
    }
    // Short-circuit: global_init runs only for a complete library.
    g_ready = complete && c.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    // Only a TLS library curl has already loaded; kept loaded with curl.
    for (const char* name : {"libcrypto.so.3", "libcrypto.so.1.1"}) {
        // RTLD_NOLOAD gives a handle only when the library is already in the process, so this
        // never loads OpenSSL itself; version 3 is tried before 1.1.
        if (void* tls = ::dlopen(name, RTLD_LAZY | RTLD_NOLOAD)) {
            resolveSymbol(tls, c.tls_thread_stop, "OPENSSL_thread_stop");
            break;
        }
    }
    return g_ready ? &g_library : nullptr;
}

void CurlLibrary::releaseThread() const
{
    if (tls_thread_stop)
        tls_thread_stop();
}

void CurlLibrary::release()
{
    // Guarded so cleanup runs only after a successful init; since g_tried stays set, get() returns
    // nullptr from here on.
    if (g_ready)
        g_library.global_cleanup();
    g_ready = false;
}

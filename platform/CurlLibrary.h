#pragma once
#include <QString>
#include <curl/curl.h>

// libcurl's entry points, resolved on the network thread when the first transfer starts: the library and everything it
// pulls in (TLS, compression, HTTP/2) stay out of memory for a run that fetches nothing.
struct CurlLibrary {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_global_cleanup) global_cleanup = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_easy_pause) easy_pause = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_setopt) multi_setopt = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_socket_action) multi_socket_action = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_assign) multi_assign = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    // OpenSSL's OPENSSL_thread_stop when curl was built on it, else nullptr.
    void (*tls_thread_stop)() = nullptr;

    // The loaded and initialised library, or nullptr when it is missing or incomplete.
    static const CurlLibrary* get();
    // Why get() gave nothing, as the user is told it on standard error and in the window.
    static QString failure();
    // Lets the library go at the end of the run (every handle must be gone by then).
    static void release();
    // Frees what the TLS library keeps for the calling thread. OpenSSL frees it only as a thread ends,
    // which can come after its own clean-up at the end of the process, and then never.
    void releaseThread() const;
};

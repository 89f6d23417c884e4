// A libcurl that names itself 7.86.0, one release older than the program needs, built with the
// library's own name (libcurl.so.4). The test loads it first, so the program's load of libcurl finds
// it. Every call of its own is there, and does nothing: should the program use it anyway, no transfer
// can start.
#include <curl/curl.h>

#define FAKE extern "C" __attribute__((visibility("default")))

FAKE curl_version_info_data* curl_version_info(CURLversion)
{
    static curl_version_info_data data = {};
    data.age = CURLVERSION_NOW;
    data.version = "7.86.0";
    data.version_num = 0x075600;
    data.host = "fake";
    return &data;
}
FAKE CURLcode curl_global_init(long) { return CURLE_OK; }
FAKE void curl_global_cleanup() {}
FAKE CURL* curl_easy_init() { return nullptr; }
FAKE CURLcode curl_easy_setopt(CURL*, CURLoption, ...) { return CURLE_FAILED_INIT; }
FAKE CURLcode curl_easy_getinfo(CURL*, CURLINFO, ...) { return CURLE_FAILED_INIT; }
FAKE void curl_easy_cleanup(CURL*) {}
FAKE const char* curl_easy_strerror(CURLcode) { return "fake"; }
FAKE CURLcode curl_easy_pause(CURL*, int) { return CURLE_FAILED_INIT; }
FAKE CURLM* curl_multi_init() { return nullptr; }
FAKE CURLMcode curl_multi_setopt(CURLM*, CURLMoption, ...) { return CURLM_INTERNAL_ERROR; }
FAKE CURLMcode curl_multi_add_handle(CURLM*, CURL*) { return CURLM_INTERNAL_ERROR; }
FAKE CURLMcode curl_multi_remove_handle(CURLM*, CURL*) { return CURLM_INTERNAL_ERROR; }
FAKE CURLMcode curl_multi_socket_action(CURLM*, curl_socket_t, int, int*) { return CURLM_INTERNAL_ERROR; }
FAKE CURLMsg* curl_multi_info_read(CURLM*, int*) { return nullptr; }
FAKE CURLMcode curl_multi_assign(CURLM*, curl_socket_t, void*) { return CURLM_INTERNAL_ERROR; }
FAKE CURLMcode curl_multi_cleanup(CURLM*) { return CURLM_OK; }
FAKE curl_slist* curl_slist_append(curl_slist*, const char*) { return nullptr; }
FAKE void curl_slist_free_all(curl_slist*) {}

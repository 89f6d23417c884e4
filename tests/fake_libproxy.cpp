// A libproxy for the tests, loaded by its path: every question gets the answer in FAKE_LIBPROXY_ANSWER
// (direct:// when unset), and the thread that asked is kept in fake_libproxy_asked_on.
#include <cstdlib>
#include <cstring>
#include <pthread.h>

#define FAKE extern "C" __attribute__((visibility("default")))

extern "C" {
__attribute__((visibility("default"))) pthread_t fake_libproxy_asked_on = 0;
__attribute__((visibility("default"))) int fake_libproxy_questions = 0;
}

FAKE void* px_proxy_factory_new()
{
    static int factory = 0;
    return &factory;
}

FAKE char** px_proxy_factory_get_proxies(void*, const char*)
{
    fake_libproxy_asked_on = ::pthread_self();
    ++fake_libproxy_questions;
    const char* answer = std::getenv("FAKE_LIBPROXY_ANSWER");
    auto** list = static_cast<char**>(std::calloc(2, sizeof(char*)));
    list[0] = ::strdup(answer ? answer : "direct://");
    return list;
}

FAKE void px_proxy_factory_free_proxies(char** list)
{
    for (char** answer = list; *answer; ++answer)
        std::free(*answer);
    std::free(list);
}

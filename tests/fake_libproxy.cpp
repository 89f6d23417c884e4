// A libproxy for the tests, loaded by its path: every question gets the answer in FAKE_LIBPROXY_ANSWER
// (direct:// when unset), and the thread that asked is kept in fake_libproxy_asked_on. While
// fake_libproxy_hold is raised, a question waits (as for a PAC file on a slow server), with
// fake_libproxy_waiting raised, until it is lowered or five minutes have passed.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <thread>

#define FAKE extern "C" __attribute__((visibility("default")))

extern "C" {
__attribute__((visibility("default"))) pthread_t fake_libproxy_asked_on = 0;
__attribute__((visibility("default"))) int fake_libproxy_questions = 0;
__attribute__((visibility("default"))) std::atomic<int> fake_libproxy_hold{0};
__attribute__((visibility("default"))) std::atomic<int> fake_libproxy_waiting{0};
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
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    fake_libproxy_waiting = fake_libproxy_hold.load();
    while (fake_libproxy_hold && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    fake_libproxy_waiting = 0;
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

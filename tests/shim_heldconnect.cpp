// Preloaded into the program by the tests: a connection to the port in HELD_CONNECT_PORT stays inside
// connect(), as a first TLS set-up or a cold libcurl can keep the network thread inside curl. The held
// call creates the file HELD_CONNECT_MARK, so the test knows the thread is there. Should the process run
// its exit handlers (and with them the static destructors) while a call is held, the file
// HELD_CONNECT_MARK.exit says so, and the call is let go: the thread runs on while the statics go.
#include <arpa/inet.h>
#include <condition_variable>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {
std::mutex g_mutex;
std::condition_variable g_released;
int g_held = 0;
bool g_free = false;

void touch(const std::string& path)
{
    ::close(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
}

void letGo()
{
    std::lock_guard lock(g_mutex);
    if (g_held > 0 && std::getenv("HELD_CONNECT_MARK"))
        touch(std::string(std::getenv("HELD_CONNECT_MARK")) + ".exit");
    g_free = true;
    g_released.notify_all();
}

int portOf(const sockaddr* address)
{
    if (address->sa_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
    if (address->sa_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
    return -1;
}
} // namespace

extern "C" __attribute__((visibility("default"))) int connect(int fd, const sockaddr* address, socklen_t length)
{
    using Real = int (*)(int, const sockaddr*, socklen_t);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "connect"));
    const char* held = std::getenv("HELD_CONNECT_PORT");
    if (address && held && portOf(address) == std::atoi(held)) {
        // Registered now, after everything the program set up: it runs first once the exit begins.
        static const bool registered = std::atexit(letGo) == 0;
        (void)registered;
        std::unique_lock lock(g_mutex);
        ++g_held;
        if (const char* mark = std::getenv("HELD_CONNECT_MARK"))
            touch(mark);
        g_released.wait(lock, [] { return g_free; });
        --g_held;
    }
    return real(fd, address, length);
}

// Given to the program in LD_AUDIT by the tests: the dynamic linker calls it as each library is mapped.
// When Qt's core library comes, before any of its code runs, it writes to the file in QTLOAD_REPORT how
// the process treats SIGTERM, SIGINT and SIGHUP at that moment ("TERM=caught INT=caught HUP=default"),
// and then sends itself the signal in QTLOAD_SIGNAL, if one is given: a signal that comes while Qt is
// being loaded, every time, without a race to win.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

namespace {
const char* disposition(int number)
{
    struct sigaction action = {};
    if (::sigaction(number, nullptr, &action) != 0)
        return "unknown";
    if (action.sa_handler == SIG_DFL)
        return "default";
    if (action.sa_handler == SIG_IGN)
        return "ignored";
    return "caught";
}

bool g_done = false;
} // namespace

extern "C" __attribute__((visibility("default"))) unsigned int la_version(unsigned int version)
{
    return version < LAV_CURRENT ? version : LAV_CURRENT;
}

extern "C" __attribute__((visibility("default"))) unsigned int la_objopen(struct link_map* map, Lmid_t, uintptr_t*)
{
    if (g_done || !map->l_name || !std::strstr(map->l_name, "/libQt6Core.so"))
        return 0;
    g_done = true;
    if (const char* path = std::getenv("QTLOAD_REPORT")) {
        char line[128];
        const int length = std::snprintf(line, sizeof line, "%d TERM=%s INT=%s HUP=%s\n", int(::getpid()),
                                         disposition(SIGTERM), disposition(SIGINT), disposition(SIGHUP));
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            [[maybe_unused]] auto written = ::write(fd, line, size_t(length));
            ::close(fd);
        }
    }
    if (const char* number = std::getenv("QTLOAD_SIGNAL"))
        ::kill(::getpid(), std::atoi(number));
    return 0;
}

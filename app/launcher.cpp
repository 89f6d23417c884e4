// The executable itself: the program proper is a library that it loads. Loading Qt and what it brings
// takes tens of milliseconds, more on a busy machine, and a SIGTERM, SIGINT or SIGHUP in that time would
// end the process with the signal's status. Here the three are caught before anything is loaded, and the
// program takes over what came meanwhile. It uses the C library alone, which is quick to load.
// It also puts right what a parent may have left behind: closed standard streams, blocked signals.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_sockets[2] = {-1, -1};
constexpr int kHandled[] = {SIGTERM, SIGINT, SIGHUP};

void handler(int signalNumber)
{
    const int savedErrno = errno;
    const char byte = char(signalNumber);
    [[maybe_unused]] auto written = ::write(g_sockets[0], &byte, 1);
    errno = savedErrno;
}

// Loads the program from its place relative to the executable. The build tree's executable has it beside
// itself; the installed one only in its own folder of the library folder, so that a library of that name
// beside an installed executable (a shared ~/.local/bin) is never loaded. Says why when it cannot.
void* loadProgram(const char* relative, char* reason, size_t reasonSize)
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        std::snprintf(reason, reasonSize, "cannot tell where it is installed (/proc/self/exe: %s)", std::strerror(errno));
        return nullptr;
    }
    path[length] = '\0';
    char* end = std::strrchr(path, '/');
    if (!end || size_t(end - path) + std::strlen(relative) + 2 > sizeof path) {
        std::snprintf(reason, reasonSize, "the path of %s is too long", path);
        return nullptr;
    }
    std::strcpy(end + 1, relative);
    void* program = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!program) {
        const char* error = ::dlerror();
        std::snprintf(reason, reasonSize, "%s", error ? error : path);
    }
    return program;
}
// A closed 0, 1 or 2 (a launcher that starts it with 2>&-) would be taken by the first socket or file
// the program opens, and a line to standard error would then land there: /dev/null holds them instead.
void holdStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // The lowest free descriptor: this one, as the lower ones are open by now.
        if (opened > fd)
            ::close(opened);
    }
}
} // namespace

int main(int argc, char* argv[])
{
    holdStandardStreams();
    // A reader that has gone (a pipe, a closed terminal) fails a write with EPIPE instead of ending
    // the program; what it starts gets the default back.
    ::signal(SIGPIPE, SIG_IGN);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_sockets) == 0) {
        ::fcntl(g_sockets[0], F_SETFL, ::fcntl(g_sockets[0], F_GETFL) | O_NONBLOCK);
        struct sigaction action = {};
        action.sa_handler = &handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int number : kHandled) {
            // One the parent set to ignore (SIGHUP under nohup, SIGINT in a background job) stays ignored.
            struct sigaction inherited = {};
            if (::sigaction(number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
                continue;
            ::sigaction(number, &action, nullptr);
        }
    }
    // Blocked by the parent, they would never come.
    sigset_t handled;
    sigemptyset(&handled);
    for (int number : kHandled)
        sigaddset(&handled, number);
    ::sigprocmask(SIG_UNBLOCK, &handled, nullptr);
    char reason[4200] = "";
    void* program = loadProgram(RESTOLO_RELATIVE_PROGRAM, reason, sizeof reason);
    using Main = int (*)(int, char**, const int*);
    Main restoloMain = program ? reinterpret_cast<Main>(::dlsym(program, "restoloMain")) : nullptr;
    if (program && !restoloMain) {
        const char* error = ::dlerror();
        std::snprintf(reason, sizeof reason, "%s", error ? error : "it has no entry point");
    }
    if (!restoloMain) {
        std::fprintf(stderr, "zoka-restolo: cannot load the program: %s\n", reason);
        return 127;
    }
    return restoloMain(argc, argv, g_sockets);
}

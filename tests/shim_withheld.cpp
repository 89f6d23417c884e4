// Preloaded into the program by the tests: what the system may withhold, withheld.
// - Once the file named in WITHHELD_THREADS_MARK exists, no thread can be started (EAGAIN), as with the
//   task limit reached (a pids cgroup at its maximum).
// - With HELD_WAITPID_MARK set, waitpid() never returns: the calling thread is stuck for good. The held
//   call creates that file, so the test knows the thread is there.
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                                                                     void* (*run)(void*), void* argument)
{
    using Real = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "pthread_create"));
    const char* mark = std::getenv("WITHHELD_THREADS_MARK");
    if (mark && ::access(mark, F_OK) == 0)
        return EAGAIN;
    return real(thread, attributes, run, argument);
}

extern "C" __attribute__((visibility("default"))) pid_t waitpid(pid_t pid, int* status, int options)
{
    using Real = pid_t (*)(pid_t, int*, int);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "waitpid"));
    if (const char* mark = std::getenv("HELD_WAITPID_MARK")) {
        ::close(::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        for (;;)
            ::pause();
    }
    return real(pid, status, options);
}

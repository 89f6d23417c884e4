// Preloaded into the program by the tests: the password database's entry for the program's own user
// names PASSWD_HOME as its home folder, so that a test sees where a start without HOME puts its files
// without writing into the real home. Every other field, and every other user, is the C library's.
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

namespace {
char* ownHome()
{
    static char* home = [] {
        const char* value = std::getenv("PASSWD_HOME");
        return value ? ::strdup(value) : nullptr;
    }();
    return home;
}
} // namespace

extern "C" int getpwuid_r(uid_t uid, passwd* entry, char* buffer, size_t size, passwd** result)
{
    using Real = int (*)(uid_t, passwd*, char*, size_t, passwd**);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "getpwuid_r"));
    const int error = real(uid, entry, buffer, size, result);
    if (error == 0 && *result && uid == ::getuid() && ownHome())
        (*result)->pw_dir = ownHome();
    return error;
}

extern "C" passwd* getpwuid(uid_t uid)
{
    using Real = passwd* (*)(uid_t);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "getpwuid"));
    passwd* entry = real(uid);
    if (entry && uid == ::getuid() && ownHome())
        entry->pw_dir = ownHome();
    return entry;
}

// Not the program: a library of the program's name that tst_install puts beside an installed executable,
// where nothing may load it. Loaded, it says so and ends with a status of its own.
#include <cstdio>

extern "C" __attribute__((visibility("default"))) int restoloMain(int, char**, const int*)
{
    std::fputs("decoy loaded\n", stderr);
    return 42;
}

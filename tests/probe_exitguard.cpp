// Run by tst_exitguard: sets an exit guard up, then leaves the way its first argument says, so that the
// test sees from outside what the guard did. The handler prints the status it was given.
#include "platform/ExitGuard.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const char* how = argc > 1 ? argv[1] : "";
    std::optional<ExitGuard> guard;
    guard.emplace([](int status) { std::printf("handler %d\n", status); });
    if (std::strcmp(how, "exit") == 0)
        std::exit(7);
    // A run that ends cleanly has let its guard go before it returns.
    guard.reset();
    if (std::strcmp(how, "after") == 0)
        std::exit(5);
    return 0;
}

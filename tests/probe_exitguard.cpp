// Run by tst_exitguard: sets an exit guard up, then leaves the way its first argument says, so that the
// test sees from outside what the guard did. The handler prints the status it was given. With "say, ..."
// it says three lines to standard error through its writer and leaves at once after them. With
// "hold the lock, ..." it takes the program's lock first and says its path.
#include "platform/ErrorOutput.h"
#include "platform/ExitGuard.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const char* how = argc > 1 ? argv[1] : "";
    SingleInstance instance;
    if (std::strncmp(how, "hold the lock, ", 15) == 0) {
        if (!instance.acquire())
            return 9;
        std::printf("%s\n", qPrintable(instance.lockPath()));
        std::fflush(stdout);
        how += 15;
    }
    if (std::strncmp(how, "say, ", 5) == 0) {
        ErrorOutput::start();
        for (const char* line : {"the first of the last words", "the second", "the last"})
            ErrorOutput::say(QString::fromLatin1(line));
        std::printf("said\n");
        std::fflush(stdout);
        if (std::strcmp(how, "say, leave now") == 0)
            ExitGuard::leaveNow(3);
        if (std::strcmp(how, "say, fatal") == 0)
            qFatal("the fatal word");
        std::exit(0);
    }
    std::optional<ExitGuard> guard;
    guard.emplace([](int status) { std::printf("handler %d\n", status); });
    if (std::strcmp(how, "leave now") == 0)
        ExitGuard::leaveNow(4);
    if (std::strcmp(how, "exit") == 0)
        std::exit(7);
    // A run that ends cleanly has let its guard go before it returns.
    guard.reset();
    if (std::strcmp(how, "after") == 0)
        std::exit(5);
    return 0;
}

#pragma once
#include <functional>

// Runs a last handler when the process ends without a clean quit because the display went away: Qt
// ends the process with exit(1) when the X server's connection breaks, and with _exit(1) after warning
// that the Wayland connection broke. While the guard lives, both run the handler first, with the
// status the process ends with, and the lock files the process holds go after it.
class ExitGuard {
public:
    explicit ExitGuard(std::function<void(int status)> handler);
    ~ExitGuard();
    ExitGuard(const ExitGuard&) = delete;
    ExitGuard& operator=(const ExitGuard&) = delete;

    // Ends the process at once with status, after flushing the standard streams: no exit handler or
    // static destructor runs, for a thread that is still running and would have them torn down
    // under it. What must last (settings, record) is saved before; the lock files it holds go.
    [[noreturn]] static void leaveNow(int status);
};

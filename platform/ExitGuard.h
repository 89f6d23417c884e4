#pragma once
#include <functional>

// Runs a last handler when the process ends without a clean quit because the display went away: Qt
// ends the process with exit() when the X server's connection breaks, and with _exit() after warning
// that the Wayland connection broke. While the guard lives, both run the handler first.
class ExitGuard {
public:
    explicit ExitGuard(std::function<void()> handler);
    ~ExitGuard();
    ExitGuard(const ExitGuard&) = delete;
    ExitGuard& operator=(const ExitGuard&) = delete;
};

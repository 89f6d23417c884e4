#pragma once
#include <sys/types.h>

// An X server for this test program alone, started before the application object and pointed to by
// DISPLAY with Qt's xcb platform: programs that activate windows and type keys run side by side, each
// on its own screen, instead of taking turns on the shared one of run-tests.sh. Ends with the object.
class PrivateDisplay {
public:
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // Whether the server runs and DISPLAY names it.
    bool ready() const { return m_pid > 0; }

private:
    bool start();
    void stop();

    pid_t m_pid = -1;
};

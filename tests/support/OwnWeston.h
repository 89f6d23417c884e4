#pragma once
#include <QProcess>
#include <QString>

// A headless Wayland compositor of the test's own, in the current XDG_RUNTIME_DIR, which the test may end.
class OwnWeston {
public:
    OwnWeston();
    ~OwnWeston();
    static bool available();
    // The WAYLAND_DISPLAY socket name, or empty when weston did not start.
    QString socket() const { return m_socket; }
    // Ends the compositor at once, as a crash would.
    void kill();

private:
    QProcess m_process;
    QString m_socket;
};

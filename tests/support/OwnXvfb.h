#pragma once
#include <QProcess>
#include <QString>

// An X server of the test's own, which the test may end (the shared one of run-tests.sh must live on).
class OwnXvfb {
public:
    OwnXvfb();
    ~OwnXvfb();
    // ":N", or empty when Xvfb did not start.
    QString display() const { return m_display; }
    // Ends the server at once, as a crash of the display would.
    void kill();
    // Stops the server, so that a program connecting to it waits, and lets it go on.
    void pause(bool paused);

private:
    void start();

    QProcess m_process;
    QString m_display;
};

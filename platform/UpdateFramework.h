#pragma once
#include <QString>

// The bundled update framework that a check can be handed to when it lies beside the executable.
// Linux packages are updated by the system's own tools, so there is no such framework here: loading it
// always fails, no updater object is ever made, and the update engine runs its own feed check.
class SUUpdater {
public:
    static bool LoadFramework(const QString& folder);

    bool automaticallyChecksForUpdates() const { return m_automatic; }
    void setAutomaticallyChecksForUpdates(bool on) { m_automatic = on; }
    void checkForUpdatesInBackground() {}
    void checkForUpdates() {}

private:
    bool m_automatic = true;
};

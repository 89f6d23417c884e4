#pragma once
#include <QObject>
#include <functional>

// The running copy's door on the session bus. The copy that runs listens; a second start knocks, and
// the running copy shows its main timer window, so that starting the program again brings it up
// whether or not a panel shows its status item.
class RunningCopy : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tarnwick.restolo.Application")
public:
    static constexpr const char* kService = "com.tarnwick.restolo";
    static constexpr const char* kPath = "/com/tarnwick/restolo";

    explicit RunningCopy(QObject* parent = nullptr);
    ~RunningCopy() override;

    // Takes the service name and answers knocks; false without a session bus or when the name is taken.
    // May be asked again until it succeeds.
    bool listen();
    // After a listen() that failed: another process owns the name.
    bool nameTaken() const { return m_nameTaken; }
    enum class HandOver { Shown, CopyGone, NoAnswer, NoDoor };
    // A start that found the lock taken, or the door's name owned: waits for the running copy's door,
    // which a copy still starting opens late, and knocks. CopyGone when mayRun() says the running copy
    // has gone meanwhile (this start holds the lock or the name now); NoAnswer when nothing answered
    // within waitMs; NoDoor at once when there is no session bus, or the name's owner is not a copy of
    // this program.
    static HandOver handOver(const std::function<bool()>& mayRun, int waitMs = kHandOverWait);
    static constexpr int kHandOverWait = 15000;

public Q_SLOTS:
    Q_SCRIPTABLE void ShowMainWindow();

Q_SIGNALS:
    void showWindowRequested();

private:
    bool m_listening = false;
    bool m_nameTaken = false;
};

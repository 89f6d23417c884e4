#pragma once
#include <QString>
#include <QVariantList>
#include <functional>

// A request to a service of the system (logind, the desktop's session manager) whose answer is awaited
// without the window's thread ever waiting for it. A refusal, an error, a missing service or a bus that
// does not answer comes back as a reason in plain words; success says nothing, and neither does a request
// still open while its service answers (polkit asking the user for authorisation).
namespace BusRequest {

struct Call {
    QString service;
    QString path;
    QString interface;
    QString method;
    // Booleans, unsigned 32-bit integers and strings.
    QVariantList arguments;
    // The service as the user knows it, for the reasons ("the login manager (systemd-logind)").
    QString peer;
};

using Failed = std::function<void(const QString& reason)>;

// On the system bus. Connecting to it and the call are made on a thread of the request's own, with its
// own connection: Qt connects every bus on one shared thread, so a system bus that hangs would hold up
// the session bus, and with it the tray. The reason comes on the window's thread.
void onSystemBus(const Call& call, Failed failed);

// On the session bus, through the program's connection. A service not running is not started: absent
// runs instead of failed.
void onSessionBus(const Call& call, Failed failed, std::function<void()> absent);

// A bus that has not answered the connection within this is taken for one that does not answer.
constexpr int kConnectMs = 2000;
// A call still unanswered after this asks its service whether it still answers (a ping); one that
// answers is waited for without end, as polkit may be asking the user.
constexpr int kAnswerMs = 1500;
constexpr int kPingMs = 1000;

// A D-Bus error as the user reads it.
QString plainReason(const QString& errorName, const QString& message, const QString& peer);

} // namespace BusRequest

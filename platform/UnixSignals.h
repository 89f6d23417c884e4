#pragma once
#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the event loop, so that quitting by a signal
// runs the same quit handling as the Quit command. One the parent set to ignore stays ignored (nohup).
// Once it is gone, the three signals only tell the quit guard.
class UnixSignals : public QObject {
    Q_OBJECT
public:
    // The handlers alone, first thing at start-up, before anything that takes time: a signal that comes
    // before the event loop runs waits for it instead of ending the process. Called again by the
    // constructor; does nothing the second time.
    static void install();
    // The same with the socket pair of handlers set up before the program was loaded: what they caught
    // meanwhile is read as if it had come now.
    static void install(const int sockets[2]);
    // Whether one of the three has come and not been read yet.
    static bool received();

    explicit UnixSignals(QObject* parent = nullptr);
    ~UnixSignals() override;

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    static void handler(int signalNumber);
    static void lateHandler(int signalNumber);
    void readSignal();
    QSocketNotifier* m_notifier = nullptr;
};

#pragma once
#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>

struct CurlLibrary;
class QSocketNotifier;
class QThread;
class QTimer;

// Runs libcurl's transfers on a network thread of its own, so that nothing curl does (a name lookup, a
// proxy's CONNECT, reading a long answer) ever holds the thread that runs the windows. Everything of
// curl, loading the library included, happens on that thread: callers hand it jobs with run().
class CurlMulti : public QObject {
    Q_OBJECT
public:
    // The one instance, its thread started with the first transfer; nullptr once the program ends, or
    // when its thread cannot start.
    static CurlMulti* instance();
    // Whether instance() has been made.
    static bool isLoaded();
    // Ends the network thread and every transfer, waiting a moment at most: false when the thread is
    // still inside a call of curl that does not return, and is left behind. The application's end
    // calls it too.
    static bool end();
    // From the time the program knows how it ends: what the end does with a thread left behind,
    // instead of leaving the process to be torn down around it.
    static void whenLeftBehind(std::function<void()> leave);

    // Runs job on the network thread, in the order given. Any thread.
    void run(std::function<void(CurlMulti& multi)> job);

    // The rest on the network thread only.
    // Runs work on a thread of its own beside the network thread, in the order given, for what may take
    // long outside curl (libproxy fetching a PAC file) while the transfers go on; work hands its result
    // back with run(). On the network thread itself when no such thread can be started.
    void aside(std::function<void()> work);
    // The loaded library, or nullptr when libcurl is missing or incomplete.
    const CurlLibrary* library();
    // Takes the easy handle over and starts it; done runs once, outside every curl call, with curl's
    // result, and the handle is let go after it returns.
    bool add(void* easy, std::function<void(int result)> done);
    // Ends the transfer without done and lets the handle go.
    void remove(void* easy);

private:
    CurlMulti();
    ~CurlMulti() override;
    struct Watch;
    static int onSocket(void* easy, int fd, int what, void* self, void* watch);
    static int onTimer(void* multi, long milliseconds, void* self);
    void drive(int fd, int events);
    void shutdown();

    const CurlLibrary* m_library = nullptr;
    bool m_tried = false;
    void* m_multi = nullptr;
    QTimer* m_timer = nullptr;
    QHash<void*, std::function<void(int)>> m_entries;
    // The sockets watched now: what curl does not hand back before its end is let go with this.
    QSet<Watch*> m_watches;
    QThread* m_thread = nullptr;
    QThread* m_aside = nullptr;
    QObject* m_asideContext = nullptr;
};

#pragma once
#include <QHash>
#include <QList>
#include <QSet>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

struct CurlLibrary;
class QSocketNotifier;

// Runs libcurl's transfers on the event loop: curl says which sockets to watch and when to wake it,
// socket notifiers and one timer call it back. No thread is started. Each step hands curl one socket's
// readiness, so a step does a bounded amount of work.
class CurlMulti : public QObject {
    Q_OBJECT
public:
    // The one instance, made with the first transfer; nullptr when libcurl cannot be loaded.
    static CurlMulti* instance();
    // Whether instance() has been made (libcurl is in memory).
    static bool isLoaded();
    const CurlLibrary& library() const { return *m_library; }

    // Takes the easy handle over and starts it. done runs once, on the event loop and outside every
    // curl call, with curl's result; the handle is let go after done returns. keep lives as long as
    // curl may still call back with the handle's pointers.
    bool add(void* easy, std::shared_ptr<void> keep, std::function<void(int result)> done);
    // Ends the transfer without done; safe from inside curl's callbacks (then it happens right after).
    void abandon(void* easy);

private:
    explicit CurlMulti(const CurlLibrary* library);
    ~CurlMulti() override;
    struct Watch;
    struct Entry {
        std::shared_ptr<void> keep;
        std::function<void(int)> done;
    };
    static int onSocket(void* easy, int fd, int what, void* self, void* watch);
    static int onTimer(void* multi, long milliseconds, void* self);
    void drive(int fd, int events);
    void settle();
    void destroy(void* easy);

    const CurlLibrary* m_library;
    void* m_multi = nullptr;
    QTimer m_timer;
    QHash<void*, Entry> m_entries;
    QList<void*> m_abandoned;
    // The sockets watched now: what curl does not hand back before its end is let go with this.
    QSet<Watch*> m_watches;
    int m_depth = 0;
};

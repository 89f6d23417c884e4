#include "platform/CurlMulti.h"
#include "platform/CurlLibrary.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <memory>

namespace {
CurlMulti* g_instance = nullptr;
bool g_gone = false;
// A network thread left behind at the end keeps its objects: they stay in use until the process is gone.
CurlMulti* g_leftBehind = nullptr;
// How long the end of the run waits for the network thread before it leaves it behind.
constexpr int kExitWait = 300;

std::function<void()> g_leaveWhenLeftBehind;
} // namespace

// The notifiers of one socket curl watches.
struct CurlMulti::Watch {
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
};

bool CurlMulti::isLoaded()
{
    return g_instance != nullptr;
}

CurlMulti* CurlMulti::instance()
{
    if (g_instance || g_gone)
        return g_instance;
    auto thread = std::make_unique<QThread>();
    thread->setObjectName(QStringLiteral("network"));
    thread->start();
    // No thread to be had (a thread limit): the transfer that asked fails, and the next one tries again.
    if (!thread->isRunning())
        return nullptr;
    auto* multi = new CurlMulti;
    multi->m_thread = thread.release();
    multi->moveToThread(multi->m_thread);
    g_instance = multi;
    qAddPostRoutine([] {
        if (!end() && g_leaveWhenLeftBehind)
            g_leaveWhenLeftBehind();
    });
    return multi;
}

bool CurlMulti::end()
{
    if (g_gone)
        return !g_leftBehind;
    g_gone = true;
    CurlMulti* multi = std::exchange(g_instance, nullptr);
    if (!multi)
        return true;
    QThread* thread = multi->m_thread;
    multi->run([](CurlMulti& self) {
        self.shutdown();
        QThread::currentThread()->quit();
    });
    // The way out never waits on curl: a thread still inside a call that does not return is left
    // behind, with its objects, which stay in use until the process is gone.
    const QDeadlineTimer deadline(kExitWait);
    if (!thread->wait(deadline)) {
        g_leftBehind = multi;
        return false;
    }
    // The thread beside it hands its results to the network thread's object: both stay if it is held.
    if (QThread* aside = multi->m_aside) {
        aside->quit();
        if (!aside->wait(deadline)) {
            g_leftBehind = multi;
            return false;
        }
        delete multi->m_asideContext;
        delete aside;
    }
    delete multi;
    delete thread;
    CurlLibrary::release();
    return true;
}

void CurlMulti::whenLeftBehind(std::function<void()> leave)
{
    g_leaveWhenLeftBehind = std::move(leave);
}

CurlMulti::CurlMulti() = default;

CurlMulti::~CurlMulti() = default;

void CurlMulti::run(std::function<void(CurlMulti&)> job)
{
    QMetaObject::invokeMethod(this, [this, job = std::move(job)] { job(*this); }, Qt::QueuedConnection);
}

void CurlMulti::aside(std::function<void()> work)
{
    if (!m_aside) {
        auto thread = std::make_unique<QThread>();
        thread->setObjectName(QStringLiteral("network aside"));
        thread->start();
        // No thread to be had: the work waits for nothing but itself, here; the next call tries again.
        if (!thread->isRunning()) {
            work();
            return;
        }
        m_asideContext = new QObject;
        m_asideContext->moveToThread(thread.get());
        m_aside = thread.release();
    }
    QMetaObject::invokeMethod(m_asideContext, std::move(work), Qt::QueuedConnection);
}

const CurlLibrary* CurlMulti::library()
{
    if (m_tried)
        return m_library;
    m_tried = true;
    const CurlLibrary* library = CurlLibrary::get();
    if (!library)
        return nullptr;
    m_multi = library->multi_init();
    if (!m_multi)
        return nullptr;
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, [this] { drive(CURL_SOCKET_TIMEOUT, 0); });
    using SocketFunction = int (*)(CURL*, curl_socket_t, int, void*, void*);
    using TimerFunction = int (*)(CURLM*, long, void*);
    library->multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, SocketFunction(&CurlMulti::onSocket));
    library->multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    library->multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, TimerFunction(&CurlMulti::onTimer));
    library->multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    m_library = library;
    return m_library;
}

void CurlMulti::shutdown()
{
    if (!m_library)
        return;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        m_library->multi_remove_handle(m_multi, it.key());
        m_library->easy_cleanup(it.key());
    }
    m_entries.clear();
    // Closes the connections curl kept; the socket callback lets their notifiers go.
    m_library->multi_cleanup(m_multi);
    m_multi = nullptr;
    for (Watch* watch : std::exchange(m_watches, {})) {
        delete watch->read;
        delete watch->write;
        delete watch;
    }
    delete std::exchange(m_timer, nullptr);
    m_library->releaseThread();
}

bool CurlMulti::add(void* easy, std::function<void(int)> done)
{
    // A job that comes after the end (an answer from the thread beside) starts nothing.
    if (!m_multi) {
        m_library->easy_cleanup(easy);
        return false;
    }
    m_entries.insert(easy, std::move(done));
    if (m_library->multi_add_handle(m_multi, easy) != CURLM_OK) {
        m_entries.remove(easy);
        m_library->easy_cleanup(easy);
        return false;
    }
    return true;
}

void CurlMulti::remove(void* easy)
{
    // Jobs run from the thread's event loop, never inside curl: the handle can go at once.
    if (!m_entries.remove(easy))
        return;
    m_library->multi_remove_handle(m_multi, easy);
    m_library->easy_cleanup(easy);
}

int CurlMulti::onSocket(void* /*easy*/, int fd, int what, void* self, void* watchPointer)
{
    auto* multi = static_cast<CurlMulti*>(self);
    auto* watch = static_cast<Watch*>(watchPointer);
    const auto letGo = [](QSocketNotifier*& notifier) {
        if (!notifier)
            return;
        // It may be the one whose signal is running.
        notifier->setEnabled(false);
        notifier->deleteLater();
        notifier = nullptr;
    };
    if (what == CURL_POLL_REMOVE) {
        if (watch) {
            letGo(watch->read);
            letGo(watch->write);
            multi->m_watches.remove(watch);
            delete watch;
        }
        if (multi->m_multi)
            multi->m_library->multi_assign(multi->m_multi, fd, nullptr);
        return 0;
    }
    if (!watch) {
        watch = new Watch;
        multi->m_watches.insert(watch);
        multi->m_library->multi_assign(multi->m_multi, fd, watch);
    }
    const auto want = [multi, fd](QSocketNotifier*& notifier, QSocketNotifier::Type type, bool on) {
        if (!on) {
            if (notifier)
                notifier->setEnabled(false);
            return;
        }
        if (!notifier) {
            notifier = new QSocketNotifier(fd, type, multi);
            const int events = type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
            connect(notifier, &QSocketNotifier::activated, multi, [multi, fd, events] { multi->drive(fd, events); });
        }
        notifier->setEnabled(true);
    };
    want(watch->read, QSocketNotifier::Read, what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    want(watch->write, QSocketNotifier::Write, what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
    return 0;
}

int CurlMulti::onTimer(void* /*multi*/, long milliseconds, void* self)
{
    auto* multi = static_cast<CurlMulti*>(self);
    // Never call curl from inside curl: even "now" goes through the thread's event loop.
    if (milliseconds < 0)
        multi->m_timer->stop();
    else
        multi->m_timer->start(int(qMin(milliseconds, long(24 * 3600 * 1000))));
    return 0;
}

void CurlMulti::drive(int fd, int events)
{
    if (!m_multi)
        return;
    int running = 0;
    m_library->multi_socket_action(m_multi, fd, events, &running);
    // Finished transfers: each handle leaves the multi handle, its owner hears the result, then it goes.
    QList<QPair<void*, int>> finished;
    int left = 0;
    while (CURLMsg* message = m_library->multi_info_read(m_multi, &left)) {
        if (message->msg == CURLMSG_DONE)
            finished.append({message->easy_handle, int(message->data.result)});
    }
    for (const auto& [easy, result] : finished) {
        auto it = m_entries.find(easy);
        if (it == m_entries.end())
            continue;
        std::function<void(int)> done = std::move(*it);
        m_entries.erase(it);
        m_library->multi_remove_handle(m_multi, easy);
        if (done)
            done(result);
        m_library->easy_cleanup(easy);
    }
}

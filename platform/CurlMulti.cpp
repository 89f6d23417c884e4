#include "platform/CurlMulti.h"
#include "platform/CurlLibrary.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

namespace {
CurlMulti* g_instance = nullptr;
bool g_gone = false;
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
    const CurlLibrary* library = CurlLibrary::get();
    if (!library)
        return nullptr;
    g_instance = new CurlMulti(library);
    // Every handle and the library itself are let go with the application, so nothing is left behind.
    qAddPostRoutine([] {
        delete std::exchange(g_instance, nullptr);
        g_gone = true;
        CurlLibrary::release();
    });
    return g_instance;
}

CurlMulti::CurlMulti(const CurlLibrary* library)
    : m_library(library)
    , m_multi(library->multi_init())
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { drive(CURL_SOCKET_TIMEOUT, 0); });
    using SocketFunction = int (*)(CURL*, curl_socket_t, int, void*, void*);
    using TimerFunction = int (*)(CURLM*, long, void*);
    library->multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, SocketFunction(&CurlMulti::onSocket));
    library->multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    library->multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, TimerFunction(&CurlMulti::onTimer));
    library->multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
}

CurlMulti::~CurlMulti()
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        m_library->multi_remove_handle(m_multi, it.key());
        m_library->easy_cleanup(it.key());
    }
    m_entries.clear();
    for (void* easy : std::exchange(m_abandoned, {}))
        destroy(easy);
    // Closes the connections curl kept; the socket callback lets their notifiers go.
    m_library->multi_cleanup(m_multi);
    qDeleteAll(std::exchange(m_watches, {}));
}

bool CurlMulti::add(void* easy, std::shared_ptr<void> keep, std::function<void(int)> done)
{
    m_entries.insert(easy, Entry{std::move(keep), std::move(done)});
    if (m_library->multi_add_handle(m_multi, easy) != CURLM_OK) {
        m_entries.remove(easy);
        m_library->easy_cleanup(easy);
        return false;
    }
    return true;
}

void CurlMulti::abandon(void* easy)
{
    if (!m_entries.contains(easy))
        return; // finished already: let go once its done has returned
    if (m_depth > 0) {
        // curl is on the stack: the handle goes once it has returned.
        m_entries[easy].done = nullptr;
        m_abandoned.append(easy);
        return;
    }
    destroy(easy);
}

void CurlMulti::destroy(void* easy)
{
    m_library->multi_remove_handle(m_multi, easy);
    m_library->easy_cleanup(easy);
    m_entries.remove(easy);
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
    // Never call curl from inside curl: even "now" goes through the event loop.
    if (milliseconds < 0)
        multi->m_timer.stop();
    else
        multi->m_timer.start(int(qMin(milliseconds, long(24 * 3600 * 1000))));
    return 0;
}

void CurlMulti::drive(int fd, int events)
{
    int running = 0;
    ++m_depth;
    m_library->multi_socket_action(m_multi, fd, events, &running);
    --m_depth;
    settle();
}

void CurlMulti::settle()
{
    for (void* easy : std::exchange(m_abandoned, {}))
        destroy(easy);
    // Finished transfers: each handle leaves the multi handle, then its owner hears the result.
    QList<QPair<void*, int>> finished;
    int left = 0;
    while (CURLMsg* message = m_library->multi_info_read(m_multi, &left)) {
        if (message->msg == CURLMSG_DONE)
            finished.append({message->easy_handle, int(message->data.result)});
    }
    const QPointer<CurlMulti> self(this);
    for (const auto& [easy, result] : finished) {
        auto it = m_entries.find(easy);
        if (it == m_entries.end())
            continue;
        m_library->multi_remove_handle(m_multi, easy);
        Entry entry = std::move(*it);
        m_entries.erase(it);
        if (entry.done)
            entry.done(result);
        if (!self)
            return;
        m_library->easy_cleanup(easy);
    }
}

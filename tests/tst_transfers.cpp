// HTTPSocket's transfers against this test's own misbehaving servers: slots that end or reuse their
// socket, Close letting the connection go, an owner that falls behind a streamed body, every phase
// before the answer bounded and only those, bytes as sent or decoded as announced, a name lookup that
// never ends, the way out, and descriptors no child inherits.
#include "platform/DesktopOpener.h"
#include "platform/HTTPSocket.h"
#include "platform/HostLookup.h"
#include "platform/Md5Digest.h"
#include "platform/UnixSignals.h"
#include "support/LocalWebServer.h"
#include "support/LoopWatch.h"
#include "support/TestCa.h"
#include "support/TimeBounds.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

// A name server that never answers in time: names under "slow.test" take kSlowLookup, every other name
// goes to the C library. libcurl, loaded later, finds this one first.
namespace {
constexpr int kSlowLookup = 30;
// The slow lookups begun so far; the child run says when one begins.
std::atomic<int> g_slowLookups{0};
bool g_sayLookups = false;
}
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node && QByteArrayView(node).endsWith("slow.test")) {
        ++g_slowLookups;
        if (g_sayLookups) {
            std::printf("looking up\n");
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::seconds(kSlowLookup));
        return EAI_NONAME;
    }
    return real(node, service, hints, result);
}

// A thread limit, while set: no thread can be made, as the C library answers then.
namespace {
std::atomic<bool> g_noThreads{false};
}
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument)
{
    using Real = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "pthread_create"));
    if (g_noThreads)
        return EAGAIN;
    return real(thread, attributes, start, argument);
}

namespace {
const QString kSlowAddress = QStringLiteral("https://updates.slow.test/restolo.deb");

// The sockets this process had before any transfer: the only ones a child may be given.
QSet<QString> g_startSockets;

QSet<QString> socketsIn(const QString& listing)
{
    QSet<QString> sockets;
    static const QRegularExpression socket(QStringLiteral("socket:\\[\\d+\\]"));
    for (auto it = socket.globalMatch(listing); it.hasNext();)
        sockets.insert(it.next().captured());
    return sockets;
}

QSet<QString> ownSockets()
{
    QString listing;
    const QDir folder(QStringLiteral("/proc/self/fd"));
    for (const QString& name : folder.entryList(QDir::Files | QDir::System))
        listing += QFile::symLinkTarget(folder.filePath(name)) + QLatin1Char('\n');
    // symLinkTarget makes "socket:[n]" a path: keep the last part.
    return socketsIn(listing);
}

QByteArray compressed(const QString& program, const QByteArray& bytes)
{
    QProcess process;
    process.start(program, {QStringLiteral("-c")});
    process.write(bytes);
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return process.readAllStandardOutput();
}

QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7 + i / 13) % 26);
    return bytes;
}

// A plain socket's Get of the address: the Error's code and text; code 0 when a page came instead (or
// nothing within 20 s).
QPair<int, QString> outcomeOf(const QString& address)
{
    HTTPSocket socket;
    QSignalSpy pages(&socket, &HTTPSocket::PageReceived);
    QSignalSpy errors(&socket, &HTTPSocket::Error);
    socket.Get(address);
    if (!QTest::qWaitFor([&] { return pages.size() + errors.size() > 0; }, 20000) || errors.isEmpty())
        return {0, QString()};
    return {errors.first().at(0).toInt(), errors.first().at(1).toString()};
}

// What the child started by aChildGetsOnlyTheStandardStreams does first: writes the numbers of the
// descriptors it was given, one a line, to path (through a file of its own, moved there when written).
int listDescriptors(const char* path)
{
    QByteArray open;
    for (int fd = 0; fd < 4096; ++fd)
        if (::fcntl(fd, F_GETFD) != -1)
            open += QByteArray::number(fd) + '\n';
    const QByteArray part = QByteArray(path) + ".part";
    FILE* file = std::fopen(part.constData(), "w");
    if (!file)
        return 1;
    std::fwrite(open.constData(), 1, size_t(open.size()), file);
    std::fclose(file);
    return std::rename(part.constData(), path) == 0 ? 0 : 1;
}

// What the child run does: a transfer stuck in its name lookup, then SIGTERM; it says "saved" when its
// quit handling has run and the event loop is left, as the program saves its record.
int exitDuringLookup(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    UnixSignals signals;
    QObject::connect(&signals, &UnixSignals::terminationRequested, &application, [] {
        std::printf("saved\n");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    HTTPSocket socket;
    g_sayLookups = true;
    if (qgetenv("TRANSFERS_CHILD") == "lookup")
        HostLookup::lookup(QUrl(kSlowAddress).host(), &application, [](const QString&) {});
    else
        socket.Get(kSlowAddress);
    return application.exec();
}
// What the child run does: a transfer while no thread can be made, then one when threads can be made
// again; says each transfer's error, or "silent" when one never ends.
int transfersWithoutAThread(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    HTTPSocket socket;
    QObject::connect(&socket, &HTTPSocket::Error, &application, [&socket](int code, const QString& text) {
        std::printf("error %d %s\n", code, qPrintable(text));
        std::fflush(stdout);
        if (code != HTTPSocket::NoDrivers) {
            QCoreApplication::quit();
            return;
        }
        // Nobody listens there: an answer means the transfer ran.
        QTimer::singleShot(0, &socket, [&socket] { socket.Get(QStringLiteral("http://127.0.0.1:9/restolo.deb")); });
    });
    g_noThreads = true;
    socket.Get(QStringLiteral("http://127.0.0.1:9/restolo.deb"));
    g_noThreads = false;
    QTimer::singleShot(kAtOnceMs, &application, [] {
        std::printf("silent\n");
        QCoreApplication::exit(1);
    });
    return application.exec();
}
} // namespace

class TransfersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Whatever a slot does with its socket (deletes it, closes it, starts another request), the
    // socket neither touches freed memory nor reports anything more of the old transfer, and a new
    // request started there runs.
    void aSlotMayEndOrReuseItsSocket_data()
    {
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("action");
        for (const char* signal : {"data", "progress", "page", "error"})
            for (const char* action : {"delete", "close", "again", "nested close"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(signal, action))) << signal << action;
    }
    void aSlotMayEndOrReuseItsSocket()
    {
        QFETCH(QString, signal);
        QFETCH(QString, action);
        LocalWebServer server;
        server.route("/first", LocalWebServer::page(pattern(2 * 1024 * 1024), 200, "application/octet-stream"));
        server.route("/second", LocalWebServer::page("second", 200, "text/plain"));
        // Nothing listens here: the transfer ends in Error.
        const QString refused = QStringLiteral("http://127.0.0.1:1/first");
        QPointer<HTTPSocket> socket = new HTTPSocket;
        socket->setStreaming(signal == QLatin1String("data"));
        int handled = 0;
        int after = 0;
        QStringList pages;
        const auto act = [&] {
            if (handled++ > 0) {
                ++after;
                return;
            }
            if (action == QLatin1String("delete")) {
                delete socket;
            } else if (action == QLatin1String("close")) {
                socket->Close();
            } else if (action == QLatin1String("again")) {
                socket->Get(server.url("/second"));
            } else {
                // A dialog's own loop, during which something else closes the socket.
                QEventLoop loop;
                QTimer::singleShot(20, &loop, [&] { socket->Close(); });
                QTimer::singleShot(60, &loop, &QEventLoop::quit);
                loop.exec();
            }
        };
        connect(socket, &HTTPSocket::DataReceived, this, [&](int, const QByteArray&) {
            if (signal == QLatin1String("data"))
                act();
        });
        connect(socket, &HTTPSocket::ReceiveProgress, this, [&](qint64, qint64) {
            if (signal == QLatin1String("progress"))
                act();
        });
        connect(socket, &HTTPSocket::PageReceived, this, [&](const QString& url, int status, const InternetHeaders&, const QByteArray&) {
            if (url.endsWith(QLatin1String("/second"))) {
                pages.append(QStringLiteral("second %1").arg(status));
                return;
            }
            if (signal == QLatin1String("page"))
                act();
            else if (handled)
                ++after;
        });
        connect(socket, &HTTPSocket::Error, this, [&](int, const QString&) {
            if (signal == QLatin1String("error"))
                act();
            else if (handled)
                ++after;
        });
        socket->Get(signal == QLatin1String("error") ? refused : server.url("/first"));
        QTRY_VERIFY_WITH_TIMEOUT(handled > 0, 10000);
        QTest::qWait(200);
        if (action == QLatin1String("again"))
            QTRY_COMPARE_WITH_TIMEOUT(pages, QStringList{"second 200"}, 10000);
        else
            QCOMPARE(after, 0);
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 10000);
        if (action == QLatin1String("delete")) {
            QVERIFY(!socket);
            return;
        }
        // The socket still works.
        socket->Get(server.url("/second"));
        QTRY_VERIFY_WITH_TIMEOUT(pages.contains(QStringLiteral("second 200")) && !socket->isBusy(), 10000);
        delete socket;
    }

    // Close lets the connection go at once, also one that has settled down to wait for an answer
    // that never comes: nothing else would ever end it.
    void closeDropsTheConnection()
    {
        LocalWebServer server;
        server.route("/hang", LocalWebServer::hanging());
        HTTPSocket socket;
        socket.Get(server.url("/hang"));
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, kExchangeWaitMs);
        QTest::qWait(1000);
        socket.Close();
        QTRY_COMPARE_WITH_TIMEOUT(server.droppedByClient, 1, kAtOnceMs);
        QCOMPARE(server.openConnections(), 0);
    }

    // An owner that falls behind a streamed body (a dialog's own loop in its slot) holds the transfer
    // back until it has caught up, however often that happens: the body arrives whole.
    void aStreamedBodyWaitsForItsOwner()
    {
        const QByteArray body = pattern(9 * 1024 * 1024);
        LocalWebServer server;
        server.route("/restolo.deb", LocalWebServer::page(body, 200, "application/octet-stream"));
        HTTPSocket socket;
        socket.setStreaming(true);
        QByteArray streamed;
        qsizetype stalledAt = -1;
        connect(&socket, &HTTPSocket::DataReceived, this, [&](int, const QByteArray& data) {
            streamed += data;
            // About a second at the first piece and after every 2 MiB: meanwhile the network thread
            // reads ahead until it must stop.
            if (stalledAt < 0 || streamed.size() - stalledAt >= 2 * 1024 * 1024) {
                stalledAt = streamed.size();
                QTest::qWait(1000);
            }
        });
        QSignalSpy pages(&socket, &HTTPSocket::PageReceived);
        QSignalSpy errors(&socket, &HTTPSocket::Error);
        socket.Get(server.url("/restolo.deb"));
        QTRY_COMPARE_WITH_TIMEOUT(pages.size() + errors.size(), 1, kExchangeWaitMs);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(streamed.size(), body.size());
        QVERIFY(streamed == body);
        QCOMPARE(socket.bodyDigest(), QCryptographicHash::hash(body, QCryptographicHash::Md5));
    }

    // Before the answer, every phase has its time: reaching a host that never answers TLS, or a proxy
    // whose answer to CONNECT never ends, ends as a lost connection while the event loop runs on.
    void everyPhaseBeforeTheAnswerIsBounded_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("idle"); // ms; 0: the socket's own minute, so that only the length bound can end it
        QTest::newRow("a TLS handshake that never comes") << "tls" << "Nothing arrived for 1 s" << 1000;
        QTest::newRow("a proxy's 407 whose body never ends") << "407" << "Nothing arrived for 1 s" << 1000;
        // curl reads such a body inside one call for as long as bytes are waiting: only the socket's own
        // check of the phase reached can end it.
        QTest::newRow("a proxy's 407 whose body never ends nor pauses") << "407 flood" << "Nothing arrived for 1 s" << 1000;
        // curl reads a CONNECT answer a byte at a time: slow in the sanitizer build, never silent.
        QTest::newRow("a proxy's CONNECT header lines for ever") << "headers" << "longer than 65536 bytes" << 0;
    }
    void everyPhaseBeforeTheAnswerIsBounded()
    {
        QFETCH(QString, phase);
        QFETCH(QString, message);
        QFETCH(int, idle);
        using M = LocalWebServer::Response;
        LocalWebServer silent;
        silent.route("*", LocalWebServer::hanging());
        LocalWebServer target(LocalWebServer::Https);
        target.route("/restolo.deb", LocalWebServer::page("never reached", 200, "text/plain"));
        LocalWebServer proxy;
        const bool refused = phase.startsWith(QLatin1String("407"));
        M answer = LocalWebServer::misbehaving(phase == QLatin1String("407 flood") ? M::Flood
                                               : refused                           ? M::EndlessChunks
                                                                                   : M::EndlessHeaderLines);
        answer.status = refused ? 407 : 200;
        proxy.route("*", answer);
        HTTPSocket socket;
        if (idle)
            socket.setIdleTimeout(idle);
        socket.setStreaming(true);
        if (phase != QLatin1String("tls")) {
            socket.HTTPProxyAddress = QStringLiteral("127.0.0.1");
            socket.HTTPProxyPort = proxy.port();
        }
        QSignalSpy errors(&socket, &HTTPSocket::Error);
        QSignalSpy pages(&socket, &HTTPSocket::PageReceived);
        LoopWatch watch;
        // https to a server that speaks no TLS: it waits for a request that never comes.
        socket.Get(phase == QLatin1String("tls") ? QStringLiteral("https://127.0.0.1:%1/restolo.deb").arg(silent.port())
                                                 : target.url("/restolo.deb"));
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, kExchangeWaitMs);
        QCOMPARE(errors.first().at(0).toInt(), int(HTTPSocket::LostConnection));
        QVERIFY2(errors.first().at(1).toString().contains(message), qPrintable(errors.first().at(1).toString()));
        QCOMPARE(pages.size(), 0);
        QVERIFY2(watch.longestStep() < stepBoundMs(), qPrintable(QString::number(watch.longestStep())));
        QVERIFY(target.requests.isEmpty());
    }

    // Only reaching the server has that bound, not the answer: a steady answer over plain http that
    // takes longer than it arrives whole.
    void aSteadyAnswerOutlastsTheBoundOnReachingTheServer()
    {
        const QByteArray body = pattern(10 * 1000);
        LocalWebServer server;
        LocalWebServer::Response steady = LocalWebServer::page(body, 200, "application/octet-stream");
        steady.pieces = 10;
        steady.pieceInterval = 300;
        server.route("/restolo.deb", steady);
        HTTPSocket socket;
        // Also the bound on reaching the server.
        socket.setIdleTimeout(2000);
        QSignalSpy pages(&socket, &HTTPSocket::PageReceived);
        QSignalSpy errors(&socket, &HTTPSocket::Error);
        socket.Get(server.url("/restolo.deb"));
        QTRY_COMPARE_WITH_TIMEOUT(pages.size() + errors.size(), 1, kExchangeWaitMs);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(1).toString()));
        QCOMPARE(pages.first().at(3).toByteArray(), body);
    }

    // One header line longer than any bound (curl refuses it before it is counted here) reads as a bad
    // answer from the server, never as the computer running out of memory.
    void anOversizedHeaderReadsAsABadAnswer_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("size");
        QTest::newRow("1 MB Location") << QByteArray("Location") << 1000 * 1000;
        QTest::newRow("10 MB Set-Cookie") << QByteArray("Set-Cookie") << 10 * 1000 * 1000;
    }
    void anOversizedHeaderReadsAsABadAnswer()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, size);
        LocalWebServer server(LocalWebServer::Https);
        LocalWebServer::Response response = LocalWebServer::page("moved", 302, "text/plain");
        response.headers.append(qMakePair(name, "https://127.0.0.1/" + QByteArray(size, 'l')));
        server.route("/feed.xml", response);
        const auto [code, text] = outcomeOf(server.url("/feed.xml"));
        QCOMPARE(code, int(HTTPSocket::LostConnection));
        QVERIFY2(text.startsWith(QLatin1String("The answer's headers are longer than")), qPrintable(text));
    }

    // The installer is stored as sent, whatever encoding it is labelled with (the bytes are gzip's all
    // the same): nothing is announced, nothing decoded or refused, and the digest is of those bytes. A
    // feed or notes answer in gzip is decoded.
    void bytesAreAsSentOrDecodedAsAnnounced_data()
    {
        QTest::addColumn<bool>("decoding");
        QTest::addColumn<QByteArray>("label");
        for (const char* label : {"gzip", "br", "zstd"})
            QTest::addRow("installer, %s", label) << false << QByteArray(label);
        QTest::newRow("feed, gzip") << true << QByteArray("gzip");
    }
    void bytesAreAsSentOrDecodedAsAnnounced()
    {
        QFETCH(bool, decoding);
        QFETCH(QByteArray, label);
        const QByteArray plain = pattern(3 * 1024 * 1024);
        const QByteArray gzip = compressed(QStringLiteral("gzip"), plain);
        QVERIFY(!gzip.isEmpty() && gzip.size() < plain.size());
        LocalWebServer server(LocalWebServer::Https);
        LocalWebServer::Response response = LocalWebServer::page(gzip, 200, "application/octet-stream");
        response.headers.append(qMakePair(QByteArray("Content-Encoding"), label));
        server.route("/restolo.deb.gz", response);
        HTTPSocket socket;
        socket.setContentDecoding(decoding);
        socket.setStreaming(true);
        socket.setKnownLength(gzip.size());
        QByteArray streamed;
        connect(&socket, &HTTPSocket::DataReceived, this, [&](int, const QByteArray& data) { streamed += data; });
        QSignalSpy pages(&socket, &HTTPSocket::PageReceived);
        QSignalSpy errors(&socket, &HTTPSocket::Error);
        socket.Get(server.url("/restolo.deb.gz"));
        QTRY_COMPARE_WITH_TIMEOUT(pages.size() + errors.size(), 1, kExchangeWaitMs);
        QCOMPARE(pages.size(), 1);
        const QByteArray expected = decoding ? plain : gzip;
        QCOMPARE(streamed.size(), expected.size());
        QVERIFY(streamed == expected);
        QCOMPARE(socket.bodyDigest(), QCryptographicHash::hash(expected, QCryptographicHash::Md5));
        const QByteArray announced = server.received.first().acceptEncoding;
        if (!decoding) {
            QVERIFY2(announced.isEmpty(), announced.constData());
            return;
        }
        // Only what is decoded and counted is announced.
        for (const QByteArray& coding : announced.split(','))
            QVERIFY2(QList<QByteArray>({"gzip", "deflate"}).contains(coding.trimmed()), announced.constData());
    }

    // An answer in an encoding that was never announced (one curl could decode, past what is counted)
    // is a failed transfer.
    void anUnannouncedEncodingIsRefused()
    {
        const QByteArray plain = pattern(64 * 1024);
        const QByteArray zstd = compressed(QStringLiteral("zstd"), plain);
        if (zstd.isEmpty())
            QSKIP("zstd is not installed");
        LocalWebServer server(LocalWebServer::Https);
        LocalWebServer::Response response = LocalWebServer::page(zstd, 200, "text/xml");
        response.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("zstd")));
        server.route("/feed.xml", response);
        const auto [code, text] = outcomeOf(server.url("/feed.xml"));
        QCOMPARE(code, int(HTTPSocket::LostConnection));
        QVERIFY2(text.contains(QLatin1String("zstd")), qPrintable(text));
    }

    // A name lookup that takes its time holds nothing: closing or deleting the socket returns at once,
    // and the next transfer runs while that lookup is still going.
    void aSlowNameLookupHoldsNothing_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::newRow("Cancel") << false;
        QTest::newRow("the socket deleted") << true;
    }
    void aSlowNameLookupHoldsNothing()
    {
        QFETCH(bool, remove);
        LocalWebServer server(LocalWebServer::Https);
        server.route("/feed.xml", LocalWebServer::page("<rss/>"));
        auto* slow = new HTTPSocket;
        QSignalSpy slowErrors(slow, &HTTPSocket::Error);
        const int begun = g_slowLookups;
        slow->Get(kSlowAddress);
        QTRY_VERIFY_WITH_TIMEOUT(g_slowLookups > begun, kAtOnceMs);
        LoopWatch watch;
        if (remove)
            delete slow;
        else
            slow->Close();
        QVERIFY2(watch.elapsed() < kAtOnceMs, qPrintable(QString::number(watch.elapsed())));
        HTTPSocket next;
        QSignalSpy pages(&next, &HTTPSocket::PageReceived);
        next.Get(server.url("/feed.xml"));
        QTRY_COMPARE_WITH_TIMEOUT(pages.size(), 1, kExchangeWaitMs);
        QVERIFY2(watch.longestStep() < stepBoundMs(), qPrintable(QString::number(watch.longestStep())));
        if (!remove) {
            QCOMPARE(slowErrors.size(), 0);
            delete slow;
        }
    }

    // SIGTERM during a name lookup that does not return: the quit handling runs and the process ends
    // at once, without waiting for the lookup.
    void theWayOutDoesNotWaitForALookup_data()
    {
        QTest::addColumn<QString>("lookup");
        QTest::newRow("the installer's transfer") << "transfer";
        QTest::newRow("the feed host's lookup") << "lookup";
    }
    void theWayOutDoesNotWaitForALookup()
    {
        QFETCH(QString, lookup);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TRANSFERS_CHILD"), lookup);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += child.readAllStandardOutput()).contains("looking up") || child.state() != QProcess::Running,
                                 10000);
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(child.processId()), SIGTERM);
        // Far under the lookup's own time.
        const bool ended = child.waitForFinished(kSlowLookup * 1000 / 3);
        if (!ended)
            child.kill();
        QVERIFY2(ended, "still running");
        QVERIFY2(clock.elapsed() < kAtOnceMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY((output + child.readAllStandardOutput()).contains("saved"));
    }

    // What the program starts (the installer's opener) gets the standard streams and nothing else of
    // ours: neither a transfer's connection nor what curl keeps for itself, nor a file left open
    // without close-on-exec.
    void aChildGetsOnlyTheStandardStreams()
    {
        LocalWebServer server(LocalWebServer::Https);
        server.route("/done", LocalWebServer::page("done", 200, "text/plain"));
        server.route("/hang", LocalWebServer::hanging());
        HTTPSocket done;
        QSignalSpy pages(&done, &HTTPSocket::PageReceived);
        done.Get(server.url("/done"));
        QTRY_COMPARE_WITH_TIMEOUT(pages.size(), 1, 10000);
        HTTPSocket open;
        open.Get(server.url("/hang"));
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 1, 10000);
        QVERIFY(!(ownSockets() - g_startSockets).isEmpty());
        const int leaky = ::open("/dev/null", O_RDONLY);
        QVERIFY(leaky > 2);
        QTemporaryDir folder;
        const QString listing = folder.filePath("fds");
        const bool started = DesktopOpener::startDetached(QCoreApplication::applicationFilePath(),
                                                          {QStringLiteral("--list-descriptors"), listing});
        ::close(leaky);
        QVERIFY(started);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(listing), kAtOnceMs);
        QFile file(listing);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList descriptors = QString::fromLocal8Bit(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(descriptors, (QStringList{"0", "1", "2"}));
    }

    // A network thread that cannot start (a thread limit) fails the transfer as one without the
    // network library, at once; the next transfer starts the thread and runs.
    void aNetworkThreadThatCannotStartFailsTheTransfer()
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TRANSFERS_CHILD"), QStringLiteral("no thread"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(3 * kAtOnceMs));
        const QStringList said = QString::fromLocal8Bit(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(said.size(), 2);
        QCOMPARE(said.first(), QStringLiteral("error 100 No network thread could be started"));
        QVERIFY2(said.last().startsWith("error 102 "), qPrintable(said.last()));
        QCOMPARE(child.exitCode(), 0);
    }

    // curl's own connections are close-on-exec from the moment they are made, so that nothing another
    // library starts inherits them either.
    void aConnectionIsCloseOnExec()
    {
        LocalWebServer server(LocalWebServer::Https);
        server.route("/hang", LocalWebServer::hanging());
        HTTPSocket open;
        open.Get(server.url("/hang"));
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 1, 10000);
        int found = 0;
        const QDir folder(QStringLiteral("/proc/self/fd"));
        for (const QString& name : folder.entryList(QDir::Files | QDir::System)) {
            const int fd = name.toInt();
            sockaddr_storage peer{};
            socklen_t length = sizeof peer;
            if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.ss_family != AF_INET
                || ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port) != server.port())
                continue;
            ++found;
            QVERIFY2(::fcntl(fd, F_GETFD) & FD_CLOEXEC, qPrintable(name));
        }
        QCOMPARE(found, 1);
    }

    // reset() starts a fresh digest, before or after a result.
    void aDigestStartsAfreshAfterReset()
    {
        const auto md5 = [](const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Md5); };
        Md5Digest digest;
        digest.addData("stale bytes");
        digest.reset();
        digest.addData("fresh");
        QCOMPARE(digest.result(), md5("fresh"));
        digest.reset();
        digest.addData("again");
        QCOMPARE(digest.result(), md5("again"));
        digest.reset();
        QCOMPARE(digest.result(), md5(QByteArray()));
    }
};

int main(int argc, char** argv)
{
    if (qgetenv("TRANSFERS_CHILD") == "no thread")
        return transfersWithoutAThread(argc, argv);
    if (qEnvironmentVariableIsSet("TRANSFERS_CHILD"))
        return exitDuringLookup(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--list-descriptors") == 0)
        return listDescriptors(argv[2]);
    g_startSockets = ownSockets();
    QCoreApplication application(argc, argv);
    TestCa::instance();
    TransfersTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_transfers.moc"

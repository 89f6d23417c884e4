#include "platform/SqliteDb.h"
#include "platform/StatusNotifierTypes.h"
#include "support/DbusMock.h"
#include "support/IndicatorService.h"
#include "support/LockHolder.h"
#include "support/OwnWeston.h"
#include "support/OwnXvfb.h"
#include "support/StartDeadlines.h"
#include "support/TemplateRows.h"
#include "support/TestFolders.h"
#include "support/TimeBounds.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerHeap = true;
#else
constexpr bool kSanitizerHeap = false;
#endif

QString programPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/zoka-restolo");
}

// Where the program shows its windows: offscreen, an X server or a Wayland compositor.
QMap<QString, QString> onX(const QString& display)
{
    return {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display}};
}

// The environment startProgram gives the program, for starts made otherwise.
QProcessEnvironment programEnvironment(const TestFolders& folders)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", folders.configHome());
    env.insert("XDG_DATA_HOME", folders.dataHome());
    env.insert("XDG_RUNTIME_DIR", folders.runtimeDir());
    return env;
}

// Starts the real program in this environment and waits until its launch has finished: the update
// engine's launch flag, the last thing it writes at start-up, is in the settings file given.
bool startProgramWith(QProcess& process, const QProcessEnvironment& env, const QString& settingsFile)
{
    process.setProcessEnvironment(env);
    process.start(programPath(), {});
    if (!process.waitForStarted(5000))
        return false;
    return QTest::qWaitFor([&] {
        const QJsonObject settings = QJsonDocument::fromJson(readFileBytes(settingsFile)).object();
        return settings.value("SecondLaunchFlag") == QJsonValue("true") || process.state() != QProcess::Running;
    }, 10000) && process.state() == QProcess::Running;
}

// Starts the real program in the test's folders, offscreen unless told otherwise, and waits until
// its launch has finished.
bool startProgram(QProcess& process, const TestFolders& folders, const QMap<QString, QString>& platform = {})
{
    QProcessEnvironment env = programEnvironment(folders);
    for (auto it = platform.cbegin(); it != platform.cend(); ++it)
        env.insert(it.key(), it.value());
    return startProgramWith(process, env, folders.preferencesFile());
}

void makeRecord(const TestFolders& folders)
{
    QVERIFY(writeRecordFile(folders, "INSERT INTO zoka_restolo (hours, running_minutes, isEnabled, template_sound) "
                                     "VALUES (5, 7, 'True', 'Hero')"));
}

// The program's visible main timer window on the X server, found as a window manager would.
bool timerWindowShown(const QString& display)
{
    QProcess search;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    search.setProcessEnvironment(env);
    search.start("xdotool", {"search", "--onlyvisible", "--name", "^ZOKA Restolo$"});
    return search.waitForFinished(5000) && search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
}

// Whether an XEmbed tray owns the tray selection of the X server's first screen, as the program
// looks for one.
bool xembedTrayOn(const QString& display)
{
    xcb_connection_t* connection = xcb_connect(qPrintable(display), nullptr);
    bool owned = false;
    if (!xcb_connection_has_error(connection)) {
        static const char name[] = "_NET_SYSTEM_TRAY_S0";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        xcb_get_selection_owner_reply_t* owner =
            atom ? xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr)
                 : nullptr;
        owned = owner && owner->owner != XCB_NONE;
        std::free(owner);
        std::free(atom);
    }
    xcb_disconnect(connection);
    return owned;
}

// Sends 20,000 calls GetLayout(0, -1, []) to the menu (argv: service, method) and leaves without reading
// a reply.
const char* const kFlood = R"(
import sys, dbus
bus = dbus.bus.BusConnection(dbus.bus.BUS_SESSION)
for _ in range(20000):
    call = dbus.lowlevel.MethodCallMessage(sys.argv[1], "/MenuBar", "com.canonical.dbusmenu", sys.argv[2])
    call.append(0, -1, dbus.Array([], signature="s"), signature="iias")
    bus.send_message(call)
bus.flush()
print(bus.get_unique_name())
)";

QString storedRunningTime(const TestFolders& folders)
{
    SqliteDb db;
    if (!db.open(folders.recordFile(), false))
        return QString();
    auto query = db.select("SELECT running_hours, running_minutes, running_seconds, isEnabled FROM zoka_restolo");
    if (!query || !query->next())
        return QString();
    return QStringList{query->text(0), query->text(1), query->text(2), query->text(3)}.join('|');
}

bool ownedOnTheBus(const QString& name)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
}

qint64 residentKib(qint64 pid)
{
    for (const QByteArray& line : readFileBytes(QStringLiteral("/proc/%1/status").arg(pid)).split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// What a large request took is given back within its time: the program's heap returns it to the system.
// The sanitizer's allocator keeps freed memory in quarantine and never returns it, so there only the
// rest of each test holds.
#define expectMemoryBack(program, before)                                                                   \
    do {                                                                                                    \
        if (!kSanitizerHeap)                                                                                \
            QTRY_VERIFY2_WITH_TIMEOUT(residentKib((program).processId()) - (before) < 8 * 1024,            \
                                      qPrintable(QStringLiteral("%1 KiB before, %2 KiB now")               \
                                                     .arg(before)                                           \
                                                     .arg(residentKib((program).processId()))),            \
                                      StartDeadlines::kMemoryBackMs);                                       \
    } while (false)

QString storedState(const TestFolders& folders)
{
    SqliteDb db;
    if (!db.open(folders.recordFile(), false))
        return QString();
    auto query = db.select("SELECT hours, running_minutes, isEnabled, template_sound FROM zoka_restolo");
    if (!query || !query->next())
        return QString();
    return QStringList{query->text(0), query->text(1), query->text(2), query->text(3)}.join('|');
}

// Where the program's lock goes in the test's folders; the runtime folder is made.
QString runtimeLock(const TestFolders& folders)
{
    QDir().mkpath(folders.runtimeDir());
    return folders.runtimeDir() + QStringLiteral("/zoka-restolo-%1.lock").arg(::getuid());
}

// The lock files left in the test's runtime folder.
QStringList locksLeft(const TestFolders& folders)
{
    return QDir(folders.runtimeDir()).entryList({"zoka-restolo-*"}, QDir::AllEntries | QDir::Hidden);
}


// A program a test leaves running when it fails is ended, so that the next test finds no copy.
void endIfRunning(QProcess& program)
{
    if (program.state() == QProcess::NotRunning)
        return;
    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished(5000);
    }
}

// The preloaded library that withholds threads or holds waitpid() (tests/shim_withheld.cpp).
QMap<QString, QString> withheld(const QString& variable, const QString& mark)
{
    // The sanitizer's runtime wants to come first; here the preloaded library does.
    return {{"LD_PRELOAD", QCoreApplication::applicationDirPath() + QStringLiteral("/libwithheld.so")},
            {"ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":verify_asan_link_order=0")},
            {variable, mark}};
}

// A folder for PATH holding an xdg-open that opens nothing and succeeds, or, without it, none at all.
QString pathWithOpener(const TestFolders& folders, bool withOpener)
{
    const QString bin = folders.root() + (withOpener ? QStringLiteral("/bin-opener") : QStringLiteral("/bin-empty"));
    QDir().mkpath(bin);
    if (withOpener) {
        writeTextFile(bin + QStringLiteral("/xdg-open"), "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return bin;
}

// SIGTERM, then how long the program took to end; -1 when it did not end in the bound (it is killed).
qint64 terminateAndTime(QProcess& program)
{
    QElapsedTimer clock;
    clock.start();
    program.terminate();
    if (program.waitForFinished(int(kSignalEndsItMs)))
        return clock.elapsed();
    program.kill();
    program.waitForFinished(5000);
    return -1;
}
} // namespace

// The running copy's door that takes every knock and answers none, as a copy whose loop hangs.
class StuckDoor : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tarnwick.restolo.Application")
public:
    int knocks = 0;

public Q_SLOTS:
    void ShowMainWindow()
    {
        ++knocks;
        setDelayedReply(true);
    }
};

class ProgramTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyWayOutSavesTheRecord_data()
    {
        QTest::addColumn<QList<int>>("signalNumbers");
        QTest::addColumn<bool>("questionOpen");
        QTest::newRow("SIGTERM") << QList<int>{SIGTERM} << false;
        QTest::newRow("SIGINT") << QList<int>{SIGINT} << false;
        QTest::newRow("SIGHUP") << QList<int>{SIGHUP} << false;
        // Automatic checks turned off before the first-run question was ever answered: the question
        // is up, and it refuses to close.
        QTest::newRow("SIGTERM, first-run question open") << QList<int>{SIGTERM} << true;
        QTest::newRow("SIGINT, first-run question open") << QList<int>{SIGINT} << true;
        QTest::newRow("SIGHUP, first-run question open") << QList<int>{SIGHUP} << true;
        // Bursts of all three, still arriving while the program leaves, after the record is saved.
        QTest::newRow("bursts of TERM, INT, HUP") << QList<int>{SIGTERM, SIGINT, SIGHUP} << false;
        QTest::newRow("bursts of HUP, TERM, INT") << QList<int>{SIGHUP, SIGTERM, SIGINT} << false;
        QTest::newRow("bursts of INT, HUP, TERM") << QList<int>{SIGINT, SIGHUP, SIGTERM} << false;
        QTest::newRow("bursts, first-run question open") << QList<int>{SIGTERM, SIGINT, SIGHUP} << true;
    }
    void everyWayOutSavesTheRecord()
    {
        QFETCH(QList<int>, signalNumbers);
        QFETCH(bool, questionOpen);
        TestFolders folders;
        makeRecord(folders);
        if (questionOpen)
            writeTextFile(folders.preferencesFile(), R"({"automaticallyChecksForUpdates": "false"})");
        QProcess program;
        QVERIFY(startProgram(program, folders));
        const pid_t pid = pid_t(program.processId());
        QElapsedTimer clock;
        clock.start();
        // Bursts until the process has ended, so that some fall into every step of its way out.
        for (int sent = 0; program.state() == QProcess::Running && sent < 100 && clock.elapsed() < 20000; ++sent) {
            for (int number : signalNumbers)
                ::kill(pid, number);
            if (signalNumbers.size() == 1)
                break;
            program.waitForFinished(2);
        }
        if (program.state() != QProcess::NotRunning && !program.waitForFinished(10000)) {
            program.kill();
            program.waitForFinished(5000);
            QFAIL("the program did not end");
        }
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(storedState(folders), QStringLiteral("5|7|False|Hero"));
        // The lock went with it: the next start is not taken for a second copy.
        QCOMPARE(locksLeft(folders), QStringList());
        // An unanswered question stays unanswered.
        const QJsonObject settings = QJsonDocument::fromJson(readFileBytes(folders.preferencesFile())).object();
        QCOMPARE(settings.contains("first_run"), false);
    }

    void aSecondStartShowsTheRunningWindowAndWritesNothing_data()
    {
        QTest::addColumn<bool>("onX");
        QTest::addColumn<QString>("tray");
        QTest::newRow("offscreen, no tray") << false << "none";
        QTest::newRow("offscreen, panel") << false << "panel";
        QTest::newRow("X, no tray") << true << "none";
        QTest::newRow("X, panel") << true << "panel";
        QTest::newRow("X, XEmbed tray") << true << "xembed";
    }
    void aSecondStartShowsTheRunningWindowAndWritesNothing()
    {
        QFETCH(bool, onX);
        QFETCH(QString, tray);
        TestFolders folders;
        writeTextFile(folders.preferencesFile(), QJsonDocument(QJsonObject{{"mainWindow", false}}).toJson());
        std::unique_ptr<OwnXvfb> x;
        if (onX) {
            x = std::make_unique<OwnXvfb>();
            QVERIFY(!x->display().isEmpty());
        }
        const QString display = onX ? x->display() : QString();
        IndicatorService indicator;
        if (tray == "panel")
            QVERIFY(indicator.start());
        QProcess trayer;
        if (tray == "xembed") {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("DISPLAY", display);
            trayer.setProcessEnvironment(env);
            // A trayer that ends before it takes the tray (seen on a crowded machine) is started again, up
            // to three times.
            for (int attempt = 0; attempt < 3 && !xembedTrayOn(display); ++attempt) {
                trayer.start("trayer", {"--edge", "top"});
                QVERIFY(trayer.waitForStarted(5000));
                QTRY_VERIFY_WITH_TIMEOUT(xembedTrayOn(display) || trayer.state() != QProcess::Running, kHelperReadyMs);
                if (trayer.state() != QProcess::Running)
                    qWarning("trayer ended (status %d) without taking the tray: %s", trayer.exitCode(),
                             trayer.readAllStandardError().constData());
            }
            QVERIFY(xembedTrayOn(display));
        }
        QProcess first;
        QVERIFY(startProgram(first, folders, onX ? ::onX(display) : QMap<QString, QString>()));
        // With a tray the window stays closed at launch; without one it is open to keep the program in reach.
        if (onX)
            QTRY_COMPARE_WITH_TIMEOUT(timerWindowShown(display), tray == "none", 5000);

        // Same user session (runtime folder), folders of its own that must stay empty.
        QTemporaryDir other;
        QProcess second;
        QProcessEnvironment env = first.processEnvironment();
        env.insert("XDG_CONFIG_HOME", other.path() + "/config");
        env.insert("XDG_DATA_HOME", other.path() + "/data");
        second.setProcessEnvironment(env);
        second.start(programPath(), {});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(QDir(other.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(first.state(), QProcess::Running);
        if (onX)
            QTRY_VERIFY_WITH_TIMEOUT(timerWindowShown(display), 5000);

        first.terminate();
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitCode(), 0);
        trayer.terminate();
        trayer.waitForFinished(3000);
    }

    // The program quits while its network thread is held inside connect() (a first TLS set-up, a cold
    // libcurl), past the way out's wait for it: the record is saved and the process leaves at once,
    // without running its exit handlers and static destructors around the live thread. Three runs each.
    void aQuitWithTheNetworkThreadHeldLeavesCleanly_data()
    {
        QTest::addColumn<bool>("displayEnds");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("SIGTERM") << false << 0;
        // Qt ends the process with status 1 when the X server goes.
        QTest::newRow("the X server ends") << true << 1;
    }
    void aQuitWithTheNetworkThreadHeldLeavesCleanly()
    {
        QFETCH(bool, displayEnds);
        QFETCH(int, exitCode);
        for (int run = 0; run < 3; ++run) {
            TestFolders folders;
            makeRecord(folders);
            // An update check at start, to a port whose connection is held.
            writeTextFile(folders.preferencesFile(),
                          R"({"SecondLaunchFlag": "true", "automaticallyChecksForUpdates": "true"})");
            const QString mark = folders.configHome() + QStringLiteral("/held");
            QProcessEnvironment env = programEnvironment(folders);
            env.insert("RESTOLO_UPDATE_HOST", "http://127.0.0.1:9");
            env.insert("HELD_CONNECT_PORT", "9");
            env.insert("HELD_CONNECT_MARK", mark);
            env.insert("LD_PRELOAD", QCoreApplication::applicationDirPath() + QStringLiteral("/libheldconnect.so"));
            // The sanitizer's runtime wants to come first; here the preloaded library does.
            env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + QStringLiteral(":verify_asan_link_order=0"));
            std::unique_ptr<OwnXvfb> x;
            if (displayEnds) {
                x = std::make_unique<OwnXvfb>();
                QVERIFY(!x->display().isEmpty());
                env.insert("QT_QPA_PLATFORM", "xcb");
                env.insert("DISPLAY", x->display());
            }
            QProcess program;
            program.setProcessEnvironment(env);
            program.start(programPath(), {});
            QVERIFY(program.waitForStarted(5000));
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mark) || program.state() != QProcess::Running, 20000);
            QCOMPARE(program.state(), QProcess::Running);
            QElapsedTimer clock;
            clock.start();
            if (displayEnds)
                x->kill();
            else
                program.terminate();
            const bool ended = program.waitForFinished(kAtOnceMs);
            if (!ended) {
                program.kill();
                program.waitForFinished(5000);
            }
            QVERIFY2(ended, "still running");
            QVERIFY2(clock.elapsed() < kAtOnceMs, qPrintable(QString::number(clock.elapsed())));
            const QByteArray errors = program.readAllStandardError();
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), exitCode);
            QVERIFY2(!errors.contains("destroying locked") && !errors.contains("QThread: Destroyed"), errors.constData());
            QVERIFY2(!QFile::exists(mark + ".exit"), "the exit handlers ran with the network thread inside curl");
            QCOMPARE(storedState(folders), QStringLiteral("5|7|False|Hero"));
            // Left at once, on purpose: the lock goes too.
            QCOMPARE(locksLeft(folders), QStringList());
        }
    }

    // Started with a signal its parent set to ignore (SIGHUP under nohup, SIGINT in a background job):
    // that signal leaves it running; SIGTERM still ends it, record saved.
    void aSignalTheParentIgnoresStaysIgnored_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGHUP under nohup") << int(SIGHUP);
        QTest::newRow("SIGINT in a background job") << int(SIGINT);
    }
    void aSignalTheParentIgnoresStaysIgnored()
    {
        QFETCH(int, signalNumber);
        TestFolders folders;
        makeRecord(folders);
        QProcess program;
        program.setChildProcessModifier([signalNumber] { ::signal(signalNumber, SIG_IGN); });
        QVERIFY(startProgram(program, folders));
        ::kill(pid_t(program.processId()), signalNumber);
        // One it acts on ends it in milliseconds.
        QVERIFY(!program.waitForFinished(2000));
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(storedState(folders), QStringLiteral("5|7|False|Hero"));
    }

    // What a parent may leave the program (standard streams closed, standard error a pipe whose reader
    // has gone, the signals it handles blocked) ends neither it nor its countdown: a line it writes to
    // standard error (Qt's, about a session manager that is not there) leaves it running, and SIGTERM
    // then ends it with status 0, the record saved.
    void whatTheParentLeavesEndsNothing_data()
    {
        QTest::addColumn<int>("closed");      // a bit for each of 0, 1, 2 closed
        QTest::addColumn<bool>("readerGone");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("standard error closed") << 0b100 << false << false;
        QTest::newRow("standard streams closed") << 0b111 << false << false;
        QTest::newRow("standard error a pipe whose reader has gone") << 0 << true << false;
        QTest::newRow("TERM, INT and HUP blocked") << 0 << false << true;
    }
    void whatTheParentLeavesEndsNothing()
    {
        QFETCH(int, closed);
        QFETCH(bool, readerGone);
        QFETCH(bool, blocked);
        TestFolders folders;
        makeRecord(folders);
        OwnXvfb x;
        QVERIFY(!x.display().isEmpty());
        QMap<QString, QString> platform = onX(x.display());
        platform.insert("SESSION_MANAGER", "local/nowhere:" + folders.root() + "/no-session-manager");
        QProcess program;
        // In the child, before exec: no allocation.
        program.setChildProcessModifier([closed, readerGone, blocked] {
            for (int fd = 0; fd <= 2; ++fd)
                if (closed & (1 << fd))
                    ::close(fd);
            int ends[2];
            if (readerGone && ::pipe(ends) == 0) {
                ::dup2(ends[1], 2);
                ::close(ends[0]);
                ::close(ends[1]);
            }
            sigset_t handled;
            sigemptyset(&handled);
            for (int number : {SIGTERM, SIGINT, SIGHUP})
                sigaddset(&handled, number);
            if (blocked)
                ::sigprocmask(SIG_BLOCK, &handled, nullptr);
        });
        const auto ending = [&program] {
            return QStringLiteral("it ended: %1 %2")
                .arg(program.exitStatus() == QProcess::NormalExit ? "status" : "signal")
                .arg(program.exitCode());
        };
        QVERIFY2(startProgram(program, folders, platform), qPrintable(ending()));
        // The line was written before the launch; a program it ends goes in milliseconds.
        QVERIFY2(!program.waitForFinished(2000), qPrintable(ending()));
        program.terminate();
        const bool ended = program.waitForFinished(10000);
        if (!ended) {
            program.kill();
            program.waitForFinished(5000);
        }
        QVERIFY2(ended, "SIGTERM did not end it");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(storedState(folders), QStringLiteral("5|7|False|Hero"));
    }

    // Standard error a pipe whose reader never reads (a launcher that keeps it and never drains it),
    // and each failing website click writes a line: the window's thread never waits for the reader. The
    // panel menu keeps answering, SIGTERM ends the program with the record saved, and once the reader
    // reads, the lines that did not fit are counted in a note.
    void aStandardErrorNeverReadStopsNothing_data()
    {
        QTest::addColumn<int>("pipeSize");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<bool>("readerReadsAtLast");
        QTest::newRow("4 KiB, read before SIGTERM") << 4096 << 400 << true;
        QTest::newRow("4 KiB, still unread at SIGTERM") << 4096 << 400 << false;
        QTest::newRow("64 KiB, still unread at SIGTERM") << 65536 << 1200 << false;
    }
    void aStandardErrorNeverReadStopsNothing()
    {
        QFETCH(int, pipeSize);
        QFETCH(int, clicks);
        QFETCH(bool, readerReadsAtLast);
        TestFolders folders;
        makeRecord(folders);
        writeTextFile(folders.preferencesFile(), QJsonDocument(QJsonObject{{"mainWindow", false}}).toJson());
        IndicatorService indicator;
        QVERIFY(indicator.start());
        int ends[2];
        QCOMPARE(::pipe2(ends, O_CLOEXEC), 0);
        QVERIFY(::fcntl(ends[0], F_SETPIPE_SZ, pipeSize) >= pipeSize);
        QProcess program;
        program.setChildProcessModifier([ends] { ::dup2(ends[1], 2); });
        // No xdg-open to be found: every click on the website entry says so on standard error.
        const bool started = startProgram(program, folders, {{"PATH", pathWithOpener(folders, false)}});
        ::close(ends[1]);
        const auto closeReader = qScopeGuard([&ends] { ::close(ends[0]); });
        QVERIFY(started);

        const MenuHost host(QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(program.processId()), "/MenuBar");
        QTRY_VERIFY(host.find({"ZOKA Software Website"}) > 0);
        const int website = host.find({"ZOKA Software Website"});
        for (int i = 0; i < clicks; ++i)
            host.clickWithoutWaiting(website);
        // The program answers after the last click: its menu, read anew.
        QTRY_VERIFY_WITH_TIMEOUT(host.find({"Show Restolo"}) > 0, kAtOnceMs);

        if (readerReadsAtLast) {
            ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
            QByteArray said;
            qint64 lines = 0;
            qint64 dropped = 0;
            const QRegularExpression note(QStringLiteral("(\\d+) lines to standard error were dropped"));
            QTRY_VERIFY2_WITH_TIMEOUT(([&] {
                char buffer[65536];
                for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
                    said.append(buffer, got);
                lines = said.count("zoka-restolo: cannot open ");
                dropped = 0;
                for (auto match = note.globalMatch(QString::fromLocal8Bit(said)); match.hasNext();)
                    dropped += match.next().captured(1).toLongLong();
                return lines + dropped >= clicks;
            }()), qPrintable(QStringLiteral("%1 lines, %2 dropped").arg(lines).arg(dropped)), kAtOnceMs);
            QVERIFY2(dropped > 0 && lines < clicks, qPrintable(QStringLiteral("%1 lines, %2 dropped").arg(lines).arg(dropped)));
        }
        const qint64 took = terminateAndTime(program);
        QVERIFY2(took >= 0, "SIGTERM did not end it");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(storedState(folders), QStringLiteral("5|7|False|Hero"));
    }

    // What the system may withhold from the window's thread: a thread it needs started (the task limit
    // reached after start-up), or a call that never returns. The window still comes when asked, or if
    // the thread is stuck for good, SIGTERM still ends the program within two seconds, status 0, the
    // record saved.
    void aWindowThreadTheSystemHoldsUpStillEnds_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("withheld");
        QTest::addColumn<bool>("windowShown");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("no thread can be started, Show Restolo")
            << "Show Restolo" << "WITHHELD_THREADS_MARK" << true << QByteArray();
        QTest::newRow("stuck in waitpid() for good, the website")
            << "ZOKA Software Website" << "HELD_WAITPID_MARK" << false << QByteArray("did not get through its way out");
    }
    void aWindowThreadTheSystemHoldsUpStillEnds()
    {
        QFETCH(QString, entry);
        QFETCH(QString, withheld);
        QFETCH(bool, windowShown);
        QFETCH(QByteArray, said);
        TestFolders folders;
        makeRecord(folders);
        writeTextFile(folders.preferencesFile(), QJsonDocument(QJsonObject{{"mainWindow", false}}).toJson());
        OwnXvfb x;
        QVERIFY(!x.display().isEmpty());
        IndicatorService indicator;
        QVERIFY(indicator.start());
        const QString mark = folders.configHome() + QStringLiteral("/withheld");
        QMap<QString, QString> environment = onX(x.display());
        environment.insert(::withheld(withheld, mark));
        environment.insert("PATH", pathWithOpener(folders, true));
        QProcess program;
        QVERIFY(startProgram(program, folders, environment));
        QVERIFY(!timerWindowShown(x.display()));

        const MenuHost host(QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(program.processId()), "/MenuBar");
        QTRY_VERIFY(host.find({entry}) > 0);
        if (withheld == "WITHHELD_THREADS_MARK")
            writeTextFile(mark, QByteArray());
        host.clickWithoutWaiting(host.find({entry}));
        if (windowShown)
            QTRY_VERIFY_WITH_TIMEOUT(timerWindowShown(x.display()), kAtOnceMs);
        else
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mark), kAtOnceMs);

        const qint64 took = terminateAndTime(program);
        QVERIFY2(took >= 0, "SIGTERM did not end it");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(storedState(folders), QStringLiteral("5|7|False|Hero"));
        // The lock went with it, whoever ended it.
        QCOMPARE(locksLeft(folders), QStringList());
        const QByteArray errors = program.readAllStandardError();
        QVERIFY2(errors.contains(said), errors.constData());
    }

    // SIGTERM while the way out is held up by what the program cannot hurry: the session bus or the X
    // server no longer answering (the panel icon's and the windows' last words wait on them), another
    // program writing to the record's file, the process stopped right after the signal for longer than
    // the quit guard's ceiling. The program ends within two seconds of the signal (of going on, when
    // stopped), status 0, the running countdown saved as it last was and switched off, the lock gone.
    void aHeldUpWayOutEndsWithinTwoSeconds_data()
    {
        QTest::addColumn<QString>("holdUp");
        QTest::newRow("the session bus stops answering") << "bus";
        // The quit is under way, the record saved, when the signal comes.
        QTest::newRow("Quit chosen, the session bus stops answering") << "quit, bus";
        QTest::newRow("the X server stops answering, the timer window open") << "display";
        QTest::newRow("another program writes the record's file until 1.35 s after") << "record";
        QTest::newRow("stopped for 11 s right after, the record's file written until 0.3 s after") << "stopped";
    }
    void aHeldUpWayOutEndsWithinTwoSeconds()
    {
        QFETCH(QString, holdUp);
        TestFolders folders;
        makeRecord(folders);
        const bool display = holdUp == "display";
        writeTextFile(folders.preferencesFile(), QJsonDocument(QJsonObject{{"mainWindow", display}}).toJson());
        std::unique_ptr<OwnXvfb> x;
        QMap<QString, QString> platform;
        if (display) {
            x = std::make_unique<OwnXvfb>();
            QVERIFY(!x->display().isEmpty());
            platform = onX(x->display());
        }
        IndicatorService indicator;
        QVERIFY(indicator.start());
        QProcess program;
        const auto end = qScopeGuard([&program] { endIfRunning(program); });
        QVERIFY(startProgram(program, folders, platform));
        if (display)
            QTRY_VERIFY_WITH_TIMEOUT(timerWindowShown(x->display()), kAtOnceMs);
        // The stored 7 minutes running.
        const MenuHost host(QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(program.processId()), "/MenuBar");
        QTRY_VERIFY(host.find({"Start Restolo"}) > 0);
        QVERIFY(host.click(host.find({"Start Restolo"})));
        QTRY_VERIFY_WITH_TIMEOUT(indicator.labelChanges().size() >= 2, kAtOnceMs);
        const QStringList shown = indicator.labelChanges().last().first().trimmed().split(':');
        QCOMPARE(shown.size(), 2);
        const int remaining = shown.at(0).toInt() * 60 + shown.at(1).toInt();

        pid_t busDaemon = 0;
        if (holdUp.endsWith("bus")) {
            busDaemon = pid_t(QDBusConnection::sessionBus().interface()->servicePid("org.freedesktop.DBus").value());
            QVERIFY(busDaemon > 0);
            if (holdUp.startsWith("quit"))
                QVERIFY(host.click(host.find({"Quit ZOKA Restolo"})));
            ::kill(busDaemon, SIGSTOP);
        }
        const auto goOn = qScopeGuard([&] {
            if (busDaemon > 0)
                ::kill(busDaemon, SIGCONT);
            if (x)
                x->pause(false);
        });
        if (holdUp.startsWith("quit"))
            QTRY_COMPARE_WITH_TIMEOUT(storedRunningTime(folders).section('|', 3), QStringLiteral("False"), kAtOnceMs);
        if (display)
            x->pause(true);
        SqliteDb other;
        if (holdUp == "record" || holdUp == "stopped") {
            QVERIFY(other.open(folders.recordFile(), false));
            QVERIFY(other.execute("BEGIN EXCLUSIVE"));
        }
        const pid_t pid = pid_t(program.processId());
        QElapsedTimer clock;
        clock.start();
        program.terminate();
        if (holdUp == "record") {
            QTest::qSleep(int(qMax<qint64>(1350 - clock.elapsed(), 0)));
            QVERIFY(other.execute("COMMIT"));
        } else if (holdUp == "stopped") {
            // Once its quit is under way.
            QTest::qSleep(300);
            ::kill(pid, SIGSTOP);
            QTest::qSleep(11000);
            ::kill(pid, SIGCONT);
            clock.restart();
            QTest::qSleep(300);
            QVERIFY(other.execute("COMMIT"));
        }
        const bool ended = program.waitForFinished(int(qMax<qint64>(kSignalEndsItMs - clock.elapsed(), 0)));
        const qint64 took = clock.elapsed();
        QVERIFY2(ended && took < kSignalEndsItMs, qPrintable(QStringLiteral("%1 ms").arg(took)));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // The countdown as it last was, a tick or two after the label read, and switched off.
        const QStringList stored = storedRunningTime(folders).split('|');
        QCOMPARE(stored.size(), 4);
        const int saved = stored.at(0).toInt() * 3600 + stored.at(1).toInt() * 60 + stored.at(2).toInt();
        QVERIFY2(saved <= remaining && saved >= remaining - 3,
                 qPrintable(QStringLiteral("%1 s left stored, %2 s shown").arg(saved).arg(remaining)));
        QCOMPARE(stored.at(3), QStringLiteral("False"));
        QCOMPARE(locksLeft(folders), QStringList());
    }

    void losingTheDisplayKeepsTheRecord_data()
    {
        QTest::addColumn<bool>("wayland");
        QTest::newRow("the X server ends") << false;
        QTest::newRow("the Wayland compositor ends") << true;
    }
    void losingTheDisplayKeepsTheRecord()
    {
        QFETCH(bool, wayland);
        TestFolders folders;
        makeRecord(folders);
        QDir().mkpath(folders.runtimeDir());
        QFile::setPermissions(folders.runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (wayland && !OwnWeston::available())
            QFAIL("weston is not installed (setup.sh installs it)");
        std::unique_ptr<OwnXvfb> x;
        std::unique_ptr<OwnWeston> weston;
        QMap<QString, QString> platform;
        if (wayland) {
            weston = std::make_unique<OwnWeston>();
            QVERIFY(!weston->socket().isEmpty());
            platform = {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", weston->socket()}};
        } else {
            x = std::make_unique<OwnXvfb>();
            QVERIFY(!x->display().isEmpty());
            platform = onX(x->display());
        }
        IndicatorService indicator;
        QVERIFY(indicator.start());
        QProcess program;
        QVERIFY(startProgram(program, folders, platform));
        // Start the stored 7 minutes from the panel's menu.
        const MenuHost host(QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(program.processId()), "/MenuBar");
        QTRY_VERIFY(host.find({"Start Restolo"}) > 0);
        QVERIFY(host.click(host.find({"Start Restolo"})));
        QTRY_COMPARE_WITH_TIMEOUT(indicator.labelChanges().size(), 2, 5000);
        QCOMPARE(indicator.labelChanges().last().first(), QStringLiteral(" 06:58"));

        if (wayland)
            weston->kill();
        else
            x->kill();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        // The remaining time of the last tick, switched off; nothing else changed.
        const QStringList stored = storedRunningTime(folders).split('|');
        QCOMPARE(stored.size(), 4);
        QCOMPARE(stored.at(0), QStringLiteral("0"));
        QCOMPARE(stored.at(1), QStringLiteral("6"));
        QVERIFY2(stored.at(2).toInt() >= 55 && stored.at(2).toInt() <= 58, qPrintable(stored.at(2)));
        QCOMPARE(stored.at(3), QStringLiteral("False"));
        QCOMPARE(storedState(folders).section('|', 0, 0), QStringLiteral("5"));
        QCOMPARE(locksLeft(folders), QStringList());
    }

    void oversizedMenuRequestsLeaveThePanelMenuWorking_data()
    {
        QTest::addColumn<QString>("method");
        // Each entry's id asked for again and again: every id once in the reply, not a reply past
        // what the bus carries.
        QTest::newRow("GetGroupProperties, 1,000,000 ids") << "GetGroupProperties";
        // Unknown names cost once per request, not once per entry.
        QTest::newRow("GetLayout, 1,000,000 property names") << "GetLayout";
        // A caller that sends thousands at once and never reads the replies.
        QTest::newRow("GetLayout, 20,000 calls, replies never read") << "GetLayout x 20,000";
    }
    void oversizedMenuRequestsLeaveThePanelMenuWorking()
    {
        QFETCH(QString, method);
        TestFolders folders;
        // A menu of some size: 500 templates besides the presets.
        QVERIFY(QDir().mkpath(folders.dataFolder()));
        {
            SqliteDb db;
            QVERIFY(db.open(folders.dataFolder() + "/templates.sqlite", true));
            QVERIFY(db.execute(QString::fromLatin1(kCreateStatement)));
            QVERIFY(db.execute("BEGIN"));
            for (int i = 0; i < 500; ++i) {
                TemplateRow row;
                row.titel = QStringLiteral("Template %1").arg(i);
                QVERIFY(insertTemplate(db, row));
            }
            QVERIFY(db.execute("COMMIT"));
        }
        IndicatorService indicator;
        QVERIFY(indicator.start());
        QProcess program;
        QVERIFY(startProgram(program, folders));
        const QString item = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(program.processId());
        const MenuHost host(item, "/MenuBar");
        QList<int> ids;
        QTRY_VERIFY(MenuHost::flatten(host.layout()).size() > 500);
        for (const MenuHost::Entry& entry : MenuHost::flatten(host.layout()))
            ids << entry.id;

        constexpr int kMany = 1000000;
        QVariantList arguments;
        if (method == "GetLayout x 20,000") {
            arguments = {0, -1, QStringList()};
        } else if (method == "GetGroupProperties") {
            QList<int> many(kMany);
            for (int i = 0; i < kMany; ++i)
                many[i] = ids.at(i % ids.size());
            arguments = {QVariant::fromValue(many), QStringList()};
        } else {
            QStringList names;
            names.reserve(kMany);
            for (int i = 0; i < kMany - 1; ++i)
                names << QStringLiteral("name-%1").arg(i);
            names << QStringLiteral("label");
            arguments = {0, -1, names};
        }
        QDBusConnection caller = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "oversized");
        // Of the flood, what the program sends back, in the order it sends it (the bus's monitor).
        const QString programOnBus = QDBusConnection::sessionBus().interface()->serviceOwner(item);
        QProcess monitor;
        const QString monitored = folders.runtimeDir() + QStringLiteral("/monitor.txt");
        monitor.setStandardOutputFile(monitored);
        const auto readMonitored = [&] {
            QFile file(monitored);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QByteArray flooder;
        // Another caller, as a panel reading the menu meanwhile, is answered all along. The bus takes its
        // own time to carry a request that large whatever the program does with it: what the same
        // request to a method the program does not have costs the other caller is the yardstick.
        const auto slowestWhile = [&](const QString& member, QDBusMessage* reply) {
            QDBusMessage big = QDBusMessage::createMethodCall(item, "/MenuBar", "com.canonical.dbusmenu", member);
            big.setArguments(arguments);
            // The flood comes from a program of its own that never reads a reply; then one more call.
            QProcess flood;
            if (method == "GetLayout x 20,000" && member != "NoSuchMethod") {
                const QString rule = QStringLiteral("type='%1',sender='%2'");
                monitor.start("dbus-monitor", {"--session", "--profile", rule.arg("method_return", programOnBus),
                                               rule.arg("error", programOnBus)});
                // Monitoring once the bus took its name away.
                if (!monitor.waitForStarted(10000)
                    || !QTest::qWaitFor([&] { return readMonitored().contains("NameLost"); }, 10000))
                    return qint64(-2);
            }
            if (method == "GetLayout x 20,000") {
                flood.start("/usr/bin/python3", {"-c", kFlood, item, member});
                if (!flood.waitForFinished(60000) || flood.exitCode() != 0)
                    return qint64(-2);
                flooder = flood.readAllStandardOutput().trimmed();
            }
            const QDBusPendingCall pending = caller.asyncCall(big, 120000);
            QDBusMessage small = QDBusMessage::createMethodCall(item, "/MenuBar", "com.canonical.dbusmenu", "GetLayout");
            small << 0 << 0 << QStringList();
            QElapsedTimer all;
            all.start();
            qint64 slowest = 0;
            do {
                QElapsedTimer clock;
                clock.start();
                const QDBusMessage answer = host.connection().call(small, QDBus::Block, 20000);
                slowest = qMax(slowest, clock.elapsed());
                if (answer.type() != QDBusMessage::ReplyMessage)
                    return qint64(-1);
            } while (!pending.isFinished() && all.elapsed() < 60000);
            QDBusPendingCall(pending).waitForFinished();
            *reply = pending.reply();
            return slowest;
        };
        QDBusMessage reply;
        const qint64 carrying = slowestWhile("NoSuchMethod", &reply);
        QVERIFY2(carrying >= 0, "the bus did not carry the request");
        QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
        const qint64 slowest = slowestWhile(method.section(' ', 0, 0), &reply);
        QVERIFY2(slowest != -2, "the flood could not be sent");
        QVERIFY2(slowest >= 0, "another caller got no answer");
        // How long is the benchmark's (README): it depends on how busy the machine is.
        qInfo("another caller waited %lld ms, %lld ms for the bus alone", slowest, carrying);

        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        if (method == "GetLayout x 20,000") {
            QCOMPARE(reply.arguments().size(), 2);
        } else if (method == "GetGroupProperties") {
            DBusMenuItemList items;
            qvariant_cast<QDBusArgument>(reply.arguments().at(0)) >> items;
            QCOMPARE(items.size(), ids.size());
        } else {
            DBusMenuLayoutItem root;
            qvariant_cast<QDBusArgument>(reply.arguments().at(1)) >> root;
            QCOMPARE(root.children.size(), host.layout().children.size());
            QCOMPARE(root.children.first().properties.keys(), QStringList{"label"});
        }
        // The panel icon and the door of the running copy are still there.
        QVERIFY(ownedOnTheBus(item));
        QVERIFY(ownedOnTheBus("com.tarnwick.restolo"));
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
        if (method == "GetLayout x 20,000") {
            // The flood's calls past what a panel has out were refused, and the other caller was
            // answered before the flood's calls that had to wait: it did not queue behind them.
            monitor.terminate();
            monitor.waitForFinished(10000);
            int answeredAfter = -1;
            int refused = 0;
            for (const QByteArray& line : readMonitored().split('\n')) {
                const QList<QByteArray> fields = line.split('\t');
                if (fields.size() < 5)
                    continue;
                if (fields.at(4) == host.connection().baseService().toLatin1() && answeredAfter < 0)
                    answeredAfter = 0;
                else if (fields.at(4) == flooder && fields.at(0) == "err")
                    ++refused;
                else if (fields.at(4) == flooder && fields.at(0) == "mr" && answeredAfter >= 0)
                    ++answeredAfter;
            }
            QVERIFY2(refused > 10000, qPrintable(QStringLiteral("%1 of 20,000 refused").arg(refused)));
            QVERIFY2(answeredAfter > 0, "the other caller was answered after the whole flood");
        }
    }

    // A repeating double-click, a login script and the autostart entry at the same moment.
    void simultaneousStartsLeaveOneCopy()
    {
        TestFolders folders;
        writeTextFile(folders.preferencesFile(), QJsonDocument(QJsonObject{{"mainWindow", false}}).toJson());
        for (int round = 0; round < 3; ++round) {
            std::vector<std::unique_ptr<QProcess>> copies;
            for (int i = 0; i < 20; ++i) {
                copies.push_back(std::make_unique<QProcess>());
                copies.back()->setProcessEnvironment(programEnvironment(folders));
                copies.back()->start(programPath(), {});
            }
            const auto running = [&copies] {
                return std::count_if(copies.cbegin(), copies.cend(),
                                     [](const auto& copy) { return copy->state() != QProcess::NotRunning; });
            };
            QTRY_COMPARE_WITH_TIMEOUT(running(), 1, 60000);
            QTest::qWait(1000);
            QCOMPARE(running(), 1);
            for (const auto& copy : copies) {
                if (copy->state() != QProcess::NotRunning)
                    continue;
                QCOMPARE(copy->exitStatus(), QProcess::NormalExit);
                QVERIFY2(copy->exitCode() == 0, copy->readAllStandardError().constData());
            }
            QVERIFY(ownedOnTheBus("com.tarnwick.restolo"));
            for (const auto& copy : copies) {
                if (copy->state() == QProcess::NotRunning)
                    continue;
                copy->terminate();
                QVERIFY(copy->waitForFinished(10000));
                QCOMPARE(copy->exitCode(), 0);
            }
            QTRY_VERIFY(!ownedOnTheBus("com.tarnwick.restolo"));
        }
    }

    // The desktop session ends and takes its bus along: as at the session's end, the record is saved.
    void losingTheSessionBusSavesTheRecord()
    {
        TestFolders folders;
        makeRecord(folders);
        QProcess bus;
        bus.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        QVERIFY(bus.waitForStarted(5000));
        QTRY_VERIFY(bus.canReadLine());
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        QProcess program;
        QProcessEnvironment env = programEnvironment(folders);
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        program.setProcessEnvironment(env);
        program.start(programPath(), {});
        QVERIFY(program.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(QJsonDocument::fromJson(readFileBytes(folders.preferencesFile())).object()
                                     .value("SecondLaunchFlag") == QJsonValue("true"), 10000);
        QCOMPARE(program.state(), QProcess::Running);

        bus.terminate();
        QVERIFY(bus.waitForFinished(5000));
        QVERIFY2(program.waitForFinished(10000), "the program runs on without its session bus");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(storedState(folders), QStringLiteral("5|7|False|Hero"));
    }

    // The system bus stops answering (its daemon stopped) before a countdown's end: the panel's icon
    // answers at once throughout, and the action that could not be asked for is said.
    void aStoppedSystemBusHoldsNothingUp()
    {
        TestFolders folders;
        QVERIFY(writeRecordFile(folders, "INSERT INTO zoka_restolo (running_seconds, type) VALUES (2, 0)"));
        StoppableBus systemBus;
        IndicatorService indicator;
        QVERIFY(indicator.start());
        QProcess program;
        QVERIFY(startProgram(program, folders, {{"DBUS_SYSTEM_BUS_ADDRESS", QString::fromLatin1(systemBus.address())}}));
        const auto stop = qScopeGuard([&program] { endIfRunning(program); });
        const MenuHost host(QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(program.processId()), "/MenuBar");
        int startStop = -1;
        QTRY_VERIFY((startStop = host.find({"Start Restolo"})) >= 0);
        systemBus.stop();
        QVERIFY(host.click(startStop));

        const QByteArray failure = "The computer was not shut down: the system bus does not answer.";
        QByteArray said;
        qint64 slowest = 0;
        QElapsedTimer clock;
        clock.start();
        // The countdown's two seconds, then the failure: the icon asked all the while.
        while (!said.contains(failure) && clock.elapsed() < 2000 + withRoom(kFailureSaidMs)) {
            QElapsedTimer call;
            call.start();
            QVERIFY(host.itemProperty("Status").isValid());
            slowest = std::max(slowest, call.elapsed());
            QTest::qWait(50);
            said += program.readAllStandardError();
        }
        QVERIFY2(said.contains(failure), said.constData());
        QVERIFY2(slowest < kLoopAnswersMs, qPrintable(QString::number(slowest)));
    }

    // Started where there is no desktop (an ssh shell, a console): one line that says so, status 1.
    void aStartWithoutADisplaySaysSo_data()
    {
        QTest::addColumn<QString>("display");
        QTest::newRow("no display set") << QString();
        QTest::newRow("a display that cannot be opened") << ":9973";
    }
    void aStartWithoutADisplaySaysSo()
    {
        QFETCH(QString, display);
        TestFolders folders;
        QProcessEnvironment env = programEnvironment(folders);
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
            env.remove(name);
        if (!display.isEmpty())
            env.insert("DISPLAY", display);
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(programPath(), {});
        QVERIFY(program.waitForFinished(kAtOnceMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QStringList lines = QString::fromLocal8Bit(program.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains("a graphical desktop session is needed") && lines.first().contains("DISPLAY"),
                 qPrintable(lines.first()));
        QVERIFY(!QFileInfo::exists(runtimeLock(folders)));
    }

    void aBrokenSettingsFileIsKeptAside()
    {
        TestFolders folders;
        const QByteArray broken = "{\"mainWindow\": fals";
        writeTextFile(folders.preferencesFile(), broken);
        QProcess program;
        QVERIFY(startProgram(program, folders));
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
        // Said once, though several parts of the program read the settings.
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()).count("not a valid settings file"), 1);
        const QStringList aside = QDir(folders.configFolder()).entryList({"preferences.json.broken-*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readFileBytes(folders.configFolder() + "/" + aside.first()), broken);
    }

    void aRecordFileThatIsNoDatabaseIsNeverOverwritten()
    {
        TestFolders folders;
        const QByteArray junk(4096, 'x');
        writeTextFile(folders.recordFile(), junk);
        QProcess program;
        QVERIFY(startProgram(program, folders));
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
        // Said once, with what to do.
        const QStringList said = QString::fromLocal8Bit(program.readAllStandardError()).split('\n', Qt::SkipEmptyParts)
                                     .filter("restolo.sqlite");
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains("file is not a database") && said.first().contains("move the file aside")
                     && said.first().contains("mv '" + folders.recordFile() + "' '" + folders.recordFile() + ".old'"),
                 qPrintable(said.first()));
        QCOMPARE(readFileBytes(folders.recordFile()), junk);
    }
    // One call as large as the protocol allows, to a method the program does not have: it is read and
    // refused as soon as the bus has carried it (the bus daemon's own answer to the same call is the
    // yardstick), the next caller is answered, the names stay and SIGTERM ends the program.
    void anOversizedCallLeavesTheProgramAnswering_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::newRow("64 MB") << 64 * 1000 * 1000;
        QTest::newRow("127 MiB") << 127 * 1024 * 1024;
    }
    void anOversizedCallLeavesTheProgramAnswering()
    {
        QFETCH(int, bytes);
        TestFolders folders;
        makeRecord(folders);
        // On an X server with a panel, as on a desktop: QtDBus's threads are busiest there.
        OwnXvfb x;
        QVERIFY(!x.display().isEmpty());
        IndicatorService indicator;
        QVERIFY(indicator.start());
        QProcess program;
        QVERIFY(startProgram(program, folders, onX(x.display())));
        QTRY_VERIFY(ownedOnTheBus("com.tarnwick.restolo"));
        const QDBusMessage show = QDBusMessage::createMethodCall(
            "com.tarnwick.restolo", "/com/tarnwick/restolo", "com.tarnwick.restolo.Application", "ShowMainWindow");
        // The window the next caller asks for is built before, so that only the call's memory counts.
        QCOMPARE(QDBusConnection::sessionBus().call(show).type(), QDBusMessage::ReplyMessage);
        QTest::qWait(3000);
        const qint64 before = residentKib(program.processId());
        QDBusConnection caller = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "oversized-call");
        QString payload(bytes, 'x');
        const auto timedCall = [&](const QString& service, const QString& path, const QString& interface,
                                   QDBusMessage* reply) {
            QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, "NoSuchMethod");
            call << payload;
            QElapsedTimer clock;
            clock.start();
            *reply = caller.call(call, QDBus::Block, 120000);
            return clock.elapsed();
        };
        QDBusMessage reply;
        const qint64 carrying = timedCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", &reply);
        QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
        const qint64 refused = timedCall("com.tarnwick.restolo", "/com/tarnwick/restolo",
                                         "com.tarnwick.restolo.Application", &reply);
        QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
        // How long it took is the benchmark's figure; a deaf program never answers at all.
        qInfo("refused after %lld ms, the bus alone %lld ms", refused, carrying);
        QDBusConnection::disconnectFromBus("oversized-call");
        payload.clear();

        QCOMPARE(QDBusConnection::sessionBus().call(show, QDBus::Block, StartDeadlines::kAnsweredAfterMs).type(),
                 QDBusMessage::ReplyMessage);
        QVERIFY(ownedOnTheBus("com.tarnwick.restolo"));
        // What the call took is given back.
        expectMemoryBack(program, before);
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(storedState(folders), QStringLiteral("5|7|False|Hero"));
        // QtDBus's sign that it could not start reading again.
        QVERIFY(!QString::fromLocal8Bit(program.readAllStandardError()).contains("Socket notifiers cannot be enabled"));
    }

    // A million property names in one request take tens of megabytes while they are read and answered;
    // once answered, they are given back.
    void aLargeMenuRequestsMemoryIsGivenBack()
    {
        TestFolders folders;
        IndicatorService indicator;
        QVERIFY(indicator.start());
        QProcess program;
        QVERIFY(startProgram(program, folders));
        const QString item = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(program.processId());
        const MenuHost host(item, "/MenuBar");
        QTRY_VERIFY(MenuHost::flatten(host.layout()).size() > 10);
        // At rest first: start-up gives back what it leaves after two seconds.
        QTest::qWait(3000);
        const qint64 before = residentKib(program.processId());
        QStringList names;
        for (int i = 0; i < 1000000; ++i)
            names << QStringLiteral("name-%1").arg(i);
        QDBusMessage call = QDBusMessage::createMethodCall(item, "/MenuBar", "com.canonical.dbusmenu", "GetLayout");
        call << 0 << -1 << names;
        names.clear();
        QCOMPARE(host.connection().call(call, QDBus::Block, 120000).type(), QDBusMessage::ReplyMessage);
        call = QDBusMessage();
        expectMemoryBack(program, before);
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
    }

    // Whatever stands where the lock goes, a start runs, says once why it could not use the lock, and
    // stays the one copy: a second start hands over to it.
    void aLockThatCannotBeUsedIsNamedAndTheProgramRuns_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a dangling link") << "dangling link";
        QTest::newRow("a link to a file") << "link";
        QTest::newRow("the runtime folder read-only, lock file missing") << "read-only folder";
    }
    void aLockThatCannotBeUsedIsNamedAndTheProgramRuns()
    {
        QFETCH(QString, what);
        TestFolders folders;
        QVERIFY(QDir().mkpath(folders.runtimeDir()));
        const QString lock = folders.runtimeDir() + QStringLiteral("/zoka-restolo-%1.lock").arg(::getuid());
        const QString target = folders.root() + "/target";
        if (what == "folder") {
            QVERIFY(QDir().mkdir(lock));
        } else if (what == "dangling link") {
            QVERIFY(QFile::link(folders.root() + "/missing", lock));
        } else if (what == "link") {
            writeTextFile(target, "mine");
            QVERIFY(QFile::link(target, lock));
        } else {
            // Even root cannot make a file in a folder on a read-only mount; a folder without write
            // permission stands in for it where the tests run as another user.
            if (::getuid() == 0)
                QSKIP("root writes into a read-only folder");
            QVERIFY(::chmod(QFile::encodeName(folders.runtimeDir()).constData(), 0500) == 0);
        }
        // The next place a lock can go is in the temporary folder: one of the test's own.
        QProcessEnvironment env = programEnvironment(folders);
        env.insert("TMPDIR", folders.root());
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(programPath(), {});
        QVERIFY(first.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(ownedOnTheBus("com.tarnwick.restolo") || first.state() != QProcess::Running,
                                 StartDeadlines::kRunsMs);
        QCOMPARE(first.state(), QProcess::Running);
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(programPath(), {});
        QVERIFY(second.waitForFinished(StartDeadlines::kRunsMs));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);
        first.terminate();
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitCode(), 0);
        ::chmod(QFile::encodeName(folders.runtimeDir()).constData(), 0700);
        const QStringList said = QString::fromLocal8Bit(first.readAllStandardError()).split('\n', Qt::SkipEmptyParts)
                                     .filter("lock");
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains(lock), qPrintable(said.first()));
        // What stood there is left as it was.
        if (what == "link")
            QCOMPARE(readFileBytes(target), QByteArray("mine"));
        if (what == "folder")
            QVERIFY(QFileInfo(lock).isDir());
    }

    // The running copy goes away while a new start waits for its door: the new start takes the lock
    // and runs, instead of giving up when no door opens.
    void aStartTakesTheLockOfACopyThatGoes()
    {
        TestFolders folders;
        QProcess holder;
        QVERIFY(startLockHolder(holder, runtimeLock(folders), 1));
        QProcess program;
        QVERIFY(startProgram(program, folders));
        QVERIFY(holder.state() == QProcess::NotRunning || holder.waitForFinished(5000));
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
    }

    // A signal that comes while the program is still loading Qt ends it cleanly (status 0, the record
    // unharmed: not yet written, or saved as at any quit): the handlers are in place before Qt is
    // loaded. A library the dynamic linker calls as each library is mapped reads the three handlers the
    // moment Qt's core library comes, and sends the signal right then.
    void aStartEndedAtOnceLeavesCleanly_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void aStartEndedAtOnceLeavesCleanly()
    {
        if (kSanitizerHeap)
            QSKIP("the sanitizer build loads the whole program before its first instruction");
        QFETCH(int, signalNumber);
        TestFolders folders;
        makeRecord(folders);
        const QString report = folders.root() + QStringLiteral("/qtload");
        QProcessEnvironment env = programEnvironment(folders);
        env.insert("LD_AUDIT", QCoreApplication::applicationDirPath() + QStringLiteral("/libaudit_qtload.so"));
        env.insert("QTLOAD_REPORT", report);
        env.insert("QTLOAD_SIGNAL", QString::number(signalNumber));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(programPath(), {});
        QVERIFY(program.waitForStarted(5000));
        // The program's own line, not one of a child's.
        const QByteArray pid = QByteArray::number(program.processId()) + ' ';
        QVERIFY(program.waitForFinished(30000));
        QByteArray seen;
        for (const QByteArray& line : readFileBytes(report).split('\n'))
            if (line.startsWith(pid))
                seen = line.mid(pid.size());
        QCOMPARE(seen, QByteArray("TERM=caught INT=caught HUP=caught"));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QString state = storedState(folders);
        QVERIFY2(state == "5|7|False|Hero" || state == "5|7|True|Hero", qPrintable(state));
    }

    // The lock is held and the door's name owned by another program with no door: a second start
    // says so and exits with status 1 at once, without waiting for a door that never opens.
    void aHeldLockWithASquattedNameEndsTheStartAtOnce()
    {
        TestFolders folders;
        const QString lock = runtimeLock(folders);
        QProcess holder;
        QVERIFY(startLockHolder(holder, lock, 60));
        QDBusConnection squatter = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "squatter");
        QVERIFY(squatter.registerService("com.tarnwick.restolo"));
        QProcess program;
        program.setProcessEnvironment(programEnvironment(folders));
        program.start(programPath(), {});
        QVERIFY(program.waitForStarted(5000));
        // Far under the 15 s a start waits for a door that is coming.
        QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, StartDeadlines::kRunsMs);
        QDBusConnection::disconnectFromBus("squatter");
        holder.kill();
        holder.waitForFinished(5000);
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QStringList said = QString::fromLocal8Bit(program.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(said.filter("without its door").size(), 1);
        QVERIFY2(said.filter("without its door").first().contains(lock), qPrintable(said.join('\n')));
    }

    // SIGTERM while Qt sets itself up, before the lock: the start ends with status 0 having taken
    // nothing, neither the lock (a lock file already there is left where it is; a holder removes it on
    // its way out) nor the door's name. The display is held up meanwhile, so that the signal comes in
    // exactly then.
    void aSignalWhileQtStartsTakesNothing()
    {
        TestFolders folders;
        const QString lock = runtimeLock(folders);
        writeTextFile(lock, "");
        OwnXvfb x;
        QVERIFY(!x.display().isEmpty());
        QDBusServiceWatcher watcher("com.tarnwick.restolo", QDBusConnection::sessionBus(),
                                    QDBusServiceWatcher::WatchForRegistration);
        QSignalSpy registered(&watcher, &QDBusServiceWatcher::serviceRegistered);
        x.pause(true);
        QProcess program;
        QProcessEnvironment env = programEnvironment(folders);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", x.display());
        program.setProcessEnvironment(env);
        program.start(programPath(), {});
        QVERIFY(program.waitForStarted(5000));
        // The X library loaded and SIGTERM caught: the program waits for the server, in its check for a
        // display or in Qt's set-up, before the lock. (The sanitizer build loads every library before its
        // first instruction, and catches the signals only once the program runs.)
        const QString maps = QStringLiteral("/proc/%1/maps").arg(program.processId());
        const QString status = QStringLiteral("/proc/%1/status").arg(program.processId());
        const auto catchesTerm = [&] {
            const QByteArray text = readFileBytes(status);
            const int at = text.indexOf("SigCgt:");
            if (at < 0)
                return false;
            const QByteArray mask = text.mid(at + 7, text.indexOf('\n', at) - at - 7).trimmed();
            return (mask.toULongLong(nullptr, 16) & (1ULL << (SIGTERM - 1))) != 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT((readFileBytes(maps).contains("libxcb.so") && catchesTerm())
                                     || program.state() != QProcess::Running,
                                 StartDeadlines::kRunsMs);
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate();
        x.pause(false);
        QVERIFY(program.waitForFinished(StartDeadlines::kRunsMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(QFileInfo::exists(lock));
        // A call to the bus is answered after every signal it sent before.
        QVERIFY(!ownedOnTheBus("com.tarnwick.restolo"));
        QCoreApplication::processEvents();
        QCOMPARE(registered.size(), 0);
    }

    // Another program owns the door's name: the program says so and runs on.
    void aDoorNameOwnedByAnotherIsNamed()
    {
        TestFolders folders;
        QDBusConnection squatter = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "squatter");
        QVERIFY(squatter.registerService("com.tarnwick.restolo"));
        QProcess program;
        QVERIFY(startProgram(program, folders));
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
        QDBusConnection::disconnectFromBus("squatter");
        const QStringList said = QString::fromLocal8Bit(program.readAllStandardError()).split('\n', Qt::SkipEmptyParts)
                                     .filter("com.tarnwick.restolo");
        QCOMPARE(said.size(), 1);
    }

    // Whatever lock either start took, a copy of ours on the door's name is the running copy: the second
    // start hands over (the running copy shows its window), writes nothing and ends with status 0. The
    // first counts meanwhile, and what it saves at quit is the record that stays.
    void aSecondStartFindsTheRunningCopyWhateverItsLock_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the second start without XDG_RUNTIME_DIR") << "second without runtime";
        QTest::newRow("the first copy started without XDG_RUNTIME_DIR") << "first without runtime";
        QTest::newRow("the lock file removed") << "lock removed";
        QTest::newRow("the runtime folder removed") << "runtime removed";
    }
    void aSecondStartFindsTheRunningCopyWhateverItsLock()
    {
        QFETCH(QString, how);
        TestFolders folders;
        writeTextFile(folders.preferencesFile(), QJsonDocument(QJsonObject{{"mainWindow", false}}).toJson());
        makeRecord(folders);
        OwnXvfb x;
        QVERIFY(!x.display().isEmpty());
        IndicatorService indicator;
        QVERIFY(indicator.start());
        QProcessEnvironment env = programEnvironment(folders);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", x.display());
        // A start without a runtime folder locks in the temporary folder: one of the test's own.
        env.insert("TMPDIR", folders.root());
        QProcessEnvironment firstEnv = env;
        QProcessEnvironment secondEnv = env;
        if (how == "first without runtime")
            firstEnv.remove("XDG_RUNTIME_DIR");
        if (how == "second without runtime")
            secondEnv.remove("XDG_RUNTIME_DIR");
        QProcess first;
        const auto stopFirst = qScopeGuard([&first] { endIfRunning(first); });
        QVERIFY(startProgramWith(first, firstEnv, folders.preferencesFile()));
        // The stored 7 minutes counting down: what the first copy saves differs from the file as it is.
        const MenuHost host(QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(first.processId()), "/MenuBar");
        QTRY_VERIFY(host.find({"Start Restolo"}) > 0);
        QVERIFY(host.click(host.find({"Start Restolo"})));
        QTRY_VERIFY_WITH_TIMEOUT(!indicator.labelChanges().isEmpty()
                                     && indicator.labelChanges().last().value(0).startsWith(" 06:"), 5000);
        QVERIFY(!timerWindowShown(x.display()));
        if (how == "lock removed")
            QVERIFY(QFile::remove(runtimeLock(folders)));
        else if (how == "runtime removed")
            QVERIFY(QDir(folders.runtimeDir()).removeRecursively());

        QProcess second;
        const auto stopSecond = qScopeGuard([&second] { endIfRunning(second); });
        second.setProcessEnvironment(secondEnv);
        second.start(programPath(), {});
        QVERIFY2(second.waitForFinished(StartDeadlines::kRunsMs), "a second copy runs");
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(timerWindowShown(x.display()), 5000);
        QCOMPARE(first.state(), QProcess::Running);
        // Nothing of its own to say (Qt may note the missing runtime folder).
        const QString said = QString::fromLocal8Bit(second.readAllStandardError());
        QVERIFY2(!said.contains("zoka-restolo:"), qPrintable(said));

        first.terminate();
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitCode(), 0);
        // Switched off a minute into the 7: the first copy's record.
        QCOMPARE(storedState(folders), QStringLiteral("5|6|False|Hero"));
    }

    // The door's name is owned by something that takes the knock and never answers (a copy of ours
    // that hangs): the start waits its bounded time, says so and ends with status 1, having written
    // nothing, instead of running as a second copy.
    void aNameOwnerThatNeverAnswersKeepsASecondCopyOut()
    {
        TestFolders folders;
        QDBusConnection owner = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stuck-owner");
        const auto leave = qScopeGuard([] { QDBusConnection::disconnectFromBus("stuck-owner"); });
        StuckDoor door;
        QVERIFY(owner.registerObject("/com/tarnwick/restolo", &door, QDBusConnection::ExportAllSlots));
        QVERIFY(owner.registerService("com.tarnwick.restolo"));
        QProcess program;
        const auto stop = qScopeGuard([&program] { endIfRunning(program); });
        program.setProcessEnvironment(programEnvironment(folders));
        program.start(programPath(), {});
        QVERIFY(program.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, StartDeadlines::kGivesUpMs);
        QVERIFY(door.knocks > 0);
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QStringList said = QString::fromLocal8Bit(program.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(said.filter("does not answer").size(), 1);
        QVERIFY(!QFileInfo::exists(folders.preferencesFile()));
        QVERIFY(!QFileInfo::exists(folders.recordFile()));
    }

    // Started without XDG folders: settings, record and templates go below HOME, and started bare (no
    // HOME either, as a service may be), below the home the password database names for the user, not
    // below the root folder.
    void withoutXdgFoldersTheFilesGoBelowTheHome_data()
    {
        QTest::addColumn<bool>("homeSet");
        QTest::newRow("HOME set, the password database naming another home") << true;
        QTest::newRow("no HOME") << false;
    }
    void withoutXdgFoldersTheFilesGoBelowTheHome()
    {
        QFETCH(bool, homeSet);
        TestFolders folders;
        const QString passwordHome = folders.root() + "/home";
        const QString home = homeSet ? folders.root() + "/own-home" : passwordHome;
        QVERIFY(QDir().mkpath(passwordHome));
        QVERIFY(QDir().mkpath(home));
        QProcessEnvironment env = programEnvironment(folders);
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            env.remove(name);
        if (homeSet)
            env.insert("HOME", home);
        // The password database as a test can have it: the user's entry with a home of the test's own.
        env.insert("PASSWD_HOME", passwordHome);
        env.insert("LD_PRELOAD", QCoreApplication::applicationDirPath() + QStringLiteral("/libpasswdhome.so"));
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + QStringLiteral(":verify_asan_link_order=0"));
        const QString config = home + "/.config/com.tarnwick.restolo";
        const QString data = home + "/.local/share/com.tarnwick.restolo";
        QProcess program;
        QVERIFY(startProgramWith(program, env, config + "/preferences.json"));
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(QFileInfo::exists(data + "/restolo.sqlite"));
        QVERIFY(QFileInfo::exists(data + "/templates.sqlite"));
        if (homeSet)
            QCOMPARE(QDir(passwordHome).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QVERIFY(!QString::fromLocal8Bit(program.readAllStandardError()).contains("HOME"));
    }

    // A user the password database does not know, started without HOME: the program runs as before
    // (below the root folder, where this user may not write) and says so, once.
    void withoutHomeOrAnEntryItSaysSoOnce()
    {
        if (::geteuid() != 0)
            QSKIP("only root starts the program as a user the password database does not know");
        uid_t stranger = 54321;
        while (::getpwuid(stranger))
            ++stranger;
        TestFolders folders;
        QProcessEnvironment env = programEnvironment(folders);
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
            env.remove(name);
        // A temporary folder it cannot reach: it writes nowhere at all (no lock either; without a
        // session bus of its own it runs all the same).
        env.insert("TMPDIR", folders.root() + "/tmp");
        QProcess program;
        program.setProcessEnvironment(env);
        program.setChildProcessModifier([stranger] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(stranger) != 0 || ::setuid(stranger) != 0)
                ::_exit(99);
        });
        const auto stop = qScopeGuard([&program] { endIfRunning(program); });
        program.start(programPath(), {});
        QVERIFY(program.waitForStarted(5000));
        QByteArray said;
        // Up and running: the timer window, with no tray to go to, is built and shown.
        QTRY_VERIFY_WITH_TIMEOUT((said += program.readAllStandardError()).contains("HOME is not set")
                                     || program.state() != QProcess::Running,
                                 StartDeadlines::kRunsMs);
        QCOMPARE(program.state(), QProcess::Running);
        // The way out asks for the folders again.
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        said += program.readAllStandardError();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QStringList lines = QString::fromLocal8Bit(said).split('\n').filter("HOME is not set");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QStringLiteral("user %1;").arg(stranger)) && lines.first().endsWith(" below /."),
                 qPrintable(lines.first()));
    }

    // The record cannot be written at quit (another program holds its file locked past the wait): the
    // program says so once, leaves the file as it was and ends with status 0.
    void aRecordWriteThatFailsAtQuitIsSaidOnce()
    {
        TestFolders folders;
        makeRecord(folders);
        QProcess program;
        QVERIFY(startProgram(program, folders));
        SqliteDb other;
        QVERIFY(other.open(folders.recordFile(), false));
        QVERIFY(other.execute("BEGIN EXCLUSIVE"));
        program.terminate();
        const bool ended = program.waitForFinished(30000);
        QVERIFY(other.execute("COMMIT"));
        QVERIFY(ended);
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QStringList said = QString::fromLocal8Bit(program.readAllStandardError()).split('\n', Qt::SkipEmptyParts)
                                     .filter("restolo.sqlite");
        QCOMPARE(said.size(), 1);
        QCOMPARE(storedState(folders), QStringLiteral("5|7|True|Hero"));
    }
};


// Its own buses: the programs it starts own names there, and a panel comes and goes.
RESTOLO_TEST_MAIN_WITH_PRIVATE_BUSES(ProgramTest)
#include "tst_program.moc"

// Benchmark, not a test: the program as main() builds it (its application object, its ways out,
// SIGTERM included), launched against the local server of tests/run-network-benchmark.sh, then one
// network answer. It reports the resident memory before and at its peak, the longest single step of
// the event loop once launched, and for a download the time from Install Update to the opened installer.
//   bench_network check                          an update check (feed, release notes)
//   bench_network download <url> <bytes> <md5>  Install Update on an offer of that installer
//   bench_network send                           a feedback form to RESTOLO_SERVICE_HOST
// It runs until the program quits (after a download, or by SIGTERM) and then prints its figures.
#include "app/App.h"
#include "core/Lang.h"
#include "core/ZOKARestoloClass.h"
#include "platform/DesktopOpener.h"
#include "platform/HTTPSocket.h"
#include "platform/HeapRelease.h"
#include "platform/MessageDialog.h"
#include "platform/UnixSignals.h"
#include "service/ServiceWindow.h"
#include "service/ZOKASenderButton.h"
#include "update/UpdateWindow.h"
#include "core/UpdaterEngine.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QTextDocument>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {
// VmRSS or VmHWM of this process, in KiB.
long statusKiB(const char* field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Stands in for the desktop: the installer is not really opened.
class Desktop : public QObject {
    Q_OBJECT
public:
    QElapsedTimer* clock = nullptr;
    qint64 openedAt = -1;
public Q_SLOTS:
    void open(const QUrl&) { openedAt = clock->elapsed(); }
};
} // namespace

int main(int argc, char* argv[])
{
    // The program's own heap settings (app/main.cpp), so that the figures are the program's.
    HeapRelease::configure();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZOKA Restolo"));
    QApplication::setQuitOnLastWindowClosed(false);
    const QString scenario = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("launch");
    installTranslations();

    class App app;
    UnixSignals signals;
    app.setUpRun(application, &signals);

    QElapsedTimer clock;
    clock.start();
    Desktop desktop;
    desktop.clock = &clock;
    DesktopOpener::setHandler(QStringLiteral("file"), [&desktop](const QUrl& url) {
        desktop.open(url);
        return true;
    });

    // The longest stretch the event loop is held: the processor time this thread spends between two
    // turns of a 5 ms timer (processor time, so that other programs on a busy machine do not count).
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    const auto threadMs = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    };
    double lastTick = -1;
    double longest = 0;
    bool windowShown = false;
    // When the notes' answer came, and when the view first held some of them (a turn of the loop after).
    qint64 notesReceivedAt = -1;
    qint64 notesShownAt = -1;
    QString offer;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // Whether an update window came up, seen from a turn of the loop.
        if (!windowShown) {
            UpdateWindow* window = UpdateWindow::existing();
            windowShown = window && window->isVisible();
            if (windowShown) {
                offer = window->Info2->text();
                QObject::connect(window->notesSocket(), &HTTPSocket::PageReceived, &tick, [&] {
                    if (notesReceivedAt < 0)
                        notesReceivedAt = clock.elapsed();
                });
            }
        }
        if (notesReceivedAt >= 0 && notesShownAt < 0) {
            const UpdateWindow* window = UpdateWindow::existing();
            if (window && !window->web->document()->isEmpty())
                notesShownAt = clock.elapsed();
        }
        const double now = threadMs();
        if (lastTick >= 0)
            longest = qMax(longest, now - lastTick);
        lastTick = now;
    });

    // A message box is answered at once; when the first came is reported.
    qint64 messageAt = -1;
    MessageDialog::setAnswerer([&](QMessageBox& box) -> QAbstractButton* {
        if (messageAt < 0) {
            messageAt = clock.elapsed();
            std::fprintf(stderr, "message: %s\n", qPrintable(box.text()));
        }
        return nullptr;
    });

    // RESTOLO_BENCH_NOTES: what the release notes' view shows, looked at twice a second (a step of its
    // own): its length, the control characters in it, and whether it has the characters that
    // references 128-159 name (’ – … €).
    QByteArray notesSeen;
    QTimer notesLook;
    if (qEnvironmentVariableIsSet("RESTOLO_BENCH_NOTES"))
        notesLook.start(500);
    QObject::connect(&notesLook, &QTimer::timeout, [&notesSeen] {
        const UpdateWindow* window = UpdateWindow::existing();
        if (!window)
            return;
        const QString notes = window->web->toPlainText();
        const auto controls = std::count_if(notes.cbegin(), notes.cend(), [](QChar c) {
            return (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t'))
                || (c.unicode() >= 0x7f && c.unicode() <= 0x9f);
        });
        const QString shown = QString::fromUtf8("\u2019\u2013\u2026\u20ac");
        const bool windows1252 = std::all_of(shown.cbegin(), shown.cend(), [&notes](QChar c) { return notes.contains(c); });
        notesSeen = QStringLiteral("notes_chars=%1 notes_controls=%2 notes_1252=%3")
                        .arg(notes.size())
                        .arg(controls)
                        .arg(windows1252 ? QLatin1String("all") : QLatin1String("missing"))
                        .toLatin1();
        // RESTOLO_BENCH_EXPECT: a text the notes are to show (UTF-8).
        const QString expected = qEnvironmentVariable("RESTOLO_BENCH_EXPECT");
        if (!expected.isEmpty())
            notesSeen += notes.contains(expected) ? " notes_expected=shown" : " notes_expected=missing";
    });

    long rssBefore = 0;
    qint64 startedAt = 0;
    QTimer::singleShot(0, &app, [&] {
        app.Event_Open();
        app.Event_NewDocument();
        // Once the launch has settled: the resident memory before the answer, then the request.
        QTimer::singleShot(500, &app, [&] {
            // A mark in the countdown record, which only the program's way out writes to its file.
            if (qEnvironmentVariableIsSet("RESTOLO_BENCH_MARK"))
                app.actualQuorlinItem->setActualRestoloValue(QStringLiteral("running_minutes"),
                                                              qint32(qEnvironmentVariableIntValue("RESTOLO_BENCH_MARK")));
            rssBefore = statusKiB("VmRSS:");
            startedAt = clock.elapsed();
            tick.start();
            std::fprintf(stderr, "ready\n");
            if (scenario == QLatin1String("download") && argc > 4) {
                UpdaterEngine::setLastUpdateVersion(QStringLiteral("9.9"));
                UpdateWindow* window = UpdateWindow::instance();
                window->Init(QStringLiteral("9.9"), QString(), QString::fromLocal8Bit(argv[2]),
                             QString::fromLocal8Bit(argv[3]).toInt(), QString::fromLocal8Bit(argv[4]),
                             QStringLiteral("ZOKA Restolo"));
                window->InstallButton->click();
            } else if (scenario == QLatin1String("send")) {
                ServiceWindow* window = ServiceWindow::instance();
                window->Show();
                window->tFeedbackDiscription->setPlainText(QStringLiteral("The benchmark sends this."));
                window->FeedbackButton->click();
            } else {
                // A check as the Help menu starts it.
                UpdaterEngine::Init(App::updateFeedAddress(), QStringLiteral("ZOKA Restolo"), false);
                UpdaterEngine::CheckForUpdates();
            }
        });
    });
    const int code = application.exec();
    std::printf("scenario=%s exit=%d rss_before_kib=%ld peak_kib=%ld longest_step_ms=%.0f", qPrintable(scenario), code,
                rssBefore, statusKiB("VmHWM:"), longest);
    if (desktop.openedAt >= 0)
        std::printf(" download_ms=%lld", desktop.openedAt - startedAt);
    if (messageAt >= 0)
        std::printf(" message_ms=%lld", messageAt - startedAt);
    if (scenario == QLatin1String("check"))
        std::printf(" update_window=%s", windowShown ? "shown" : "none");
    if (notesReceivedAt >= 0)
        std::printf(" notes_received_ms=%lld notes_shown_ms=%lld", notesReceivedAt - startedAt,
                    notesShownAt >= 0 ? notesShownAt - startedAt : -1LL);
    // The offered version held apart from the sentence around it (U+2068 ... U+2069).
    if (!offer.isEmpty())
        std::printf(" offer_isolated=%s", offer.contains(QChar(0x2068)) && offer.contains(QChar(0x2069)) ? "yes" : "no");
    if (!notesSeen.isEmpty())
        std::printf(" %s", notesSeen.constData());
    std::printf("\n");
    return code;
}

#include "bench_network.moc"

// The update window: the offer, its buttons and keys, the release notes, and the installer download
// against this test's own HTTPS server, from the written and opened file (and the program's quit) to
// every failure's message. Nothing is opened on the desktop: file and web addresses are caught.
#include "app/App.h"
#include "core/AppInfo.h"
#include "mainwindow/QuorlinWindow.h"
#include "platform/PreferenceDomain.h"
#include "support/LocalWebServer.h"
#include "support/LoopWatch.h"
#include "support/OneTranslation.h"
#include "support/ScaledTransferTimes.h"
#include "support/ScopedEnv.h"
#include "support/StderrCapture.h"
#include "support/TestApp.h"
#include "support/TimeBounds.h"
#include "support/UpdateFeeds.h"
#include "support/UpdateFixture.h"
#include "support/UrlCatcher.h"
#include "platform/HTTPSocket.h"
#include "platform/MessageDialog.h"
#include "platform/SqliteDb.h"
#include "support/TestFolders.h"
#include "update/NotesMarkup.h"
#include "update/UpdateWindow.h"
#include "core/UpdaterEngine.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
const QString kFailedLength = QStringLiteral("Failed to download file. We got less bytes than we should.");
const QString kEngineError = QStringLiteral("An error occurred in retrieving update information. Please try again later.\n\n");

QByteArray installer(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

QString md5Of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// An offer as the feed reader makes it: stored first, then shown.
UpdateWindow* offer(const QString& url, int length, const QString& md5 = QString(), const QString& notes = QString())
{
    UpdaterEngine::setLastUpdateVersion(QStringLiteral("1.1"));
    UpdateWindow* window = UpdateWindow::instance();
    window->Init(QStringLiteral("1.1"), notes, url, length, md5, QStringLiteral("ZOKA Restolo"));
    return window;
}

bool downloadState(UpdateWindow* window)
{
    return window->bar->isVisible() && window->CancelButton->isVisible() && !window->InstallButton->isVisible()
        && !window->LaterButton->isVisible() && !window->SkipButton->isVisible();
}

// The version the open update window offers, or empty when none is open.
QString offeredVersion()
{
    UpdateWindow* window = UpdateWindow::existing();
    if (!window || !window->isVisible())
        return QString();
    // "ZOKA Restolo <version> is now available..."
    const QString text = window->Info2->text();
    const int from = text.indexOf(QLatin1Char(' '), text.indexOf(QLatin1String("Restolo"))) + 1;
    // Held apart from the sentence by U+2068 ... U+2069.
    return text.mid(from, text.indexOf(QLatin1Char(' '), from) - from).remove(QChar(0x2068)).remove(QChar(0x2069));
}

const QString kFeedPath = QStringLiteral("/ZOKARestoloUpdates.xml");

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
}

// A named pipe with a writer waiting on it: the writer gets through only when something opens the
// pipe to read it. It closes at once and waits again, so that a reader finds the pipe empty each time
// rather than hanging the test.
class WaitingPipe {
public:
    explicit WaitingPipe(const QString& path)
        : m_path(QFile::encodeName(path))
    {
        made = ::mkfifo(m_path.constData(), 0600) == 0;
        if (!made)
            return;
        m_writer = std::thread([this] {
            for (;;) {
                const int fd = ::open(m_path.constData(), O_WRONLY | O_CLOEXEC);
                if (fd < 0 || m_releasing) {
                    if (fd >= 0)
                        ::close(fd);
                    return;
                }
                // Marked before the reader can see the end of the pipe.
                m_opened = true;
                ::close(fd);
            }
        });
    }
    ~WaitingPipe()
    {
        if (!m_writer.joinable())
            return;
        // Opened here, the pipe lets a writer still waiting through.
        m_releasing = true;
        const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_writer.join();
        if (fd >= 0)
            ::close(fd);
    }
    WaitingPipe(const WaitingPipe&) = delete;
    WaitingPipe& operator=(const WaitingPipe&) = delete;

    // Whether anything opened the pipe.
    bool opened() const { return m_opened; }
    bool made = false;

private:
    QByteArray m_path;
    std::thread m_writer;
    std::atomic<bool> m_releasing{false};
    std::atomic<bool> m_opened{false};
};

// What a screen reader reads of a label: the text as it is shown.
QString readerText(QWidget* label)
{
    QAccessibleInterface* reader = label ? QAccessible::queryAccessibleInterface(label) : nullptr;
    return reader ? reader->text(QAccessible::Name) : QString();
}
} // namespace

class UpdateWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { m_fixture = std::make_unique<UpdateFixture>(); }
    void cleanup()
    {
        m_fixture.reset();
        // No build of notes outlives its case: the next starts clean, and none runs as the test ends.
        QTRY_COMPARE_WITH_TIMEOUT(ReleaseNotesView::buildsRunning(), 0, kExchangeWaitMs);
    }

    // The offered version comes from the feed: it stands isolated (U+2068 ... U+2069), so that a
    // direction control in it cannot reorder the sentence around it.
    void theOfferNamesBothVersions_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("appname");
        QTest::addColumn<QString>("info1");
        QTest::addColumn<QString>("info2");
        const QString running = AppInfo::ShortVersion();
        const auto isolated = [](const QString& version) { return QChar(0x2068) + version + QChar(0x2069); };
        QTest::newRow("plain") << "1.1" << "ZOKA Restolo" << "A new version of ZOKA Restolo is available!"
                               << QString::fromUtf8("ZOKA Restolo %1 is now available\u2014you have %2. Would you like "
                                                    "to download it now?").arg(isolated("1.1"), running);
        // "%3" first, then "%2", then "%1": a placeholder brought in by a value is replaced later on.
        QTest::newRow("a version holding a placeholder") << "%1" << "App" << "A new version of App is available!"
                                                         << QString::fromUtf8("App %1 is now available\u2014you have "
                                                                              "%2. Would you like to download it now?")
                                                                .arg(isolated("%1"), running);
        QTest::newRow("no application name") << "2.0" << "" << "A new version of  is available!"
                                             << QString::fromUtf8(" %1 is now available\u2014you have %2. Would you "
                                                                  "like to download it now?").arg(isolated("2.0"), running);
        // A right-to-left override, and an isolate left open: both end with the version.
        for (const char16_t control : {u'\u202e', u'\u2067'}) {
            const QString version = QStringLiteral("2.0") + QChar(control) + QStringLiteral(" beta");
            QTest::addRow("a version holding U+%04X", unsigned(control))
                << version << "ZOKA Restolo" << "A new version of ZOKA Restolo is available!"
                << QString::fromUtf8("ZOKA Restolo %1 is now available\u2014you have %2. Would you like "
                                     "to download it now?").arg(isolated(version), running);
        }
    }
    void theOfferNamesBothVersions()
    {
        QFETCH(QString, version);
        QFETCH(QString, appname);
        QFETCH(QString, info1);
        QFETCH(QString, info2);
        UpdateWindow* window = UpdateWindow::instance();
        QVERIFY(!window->isVisible());
        window->Init(version, QString(), "https://127.0.0.1:1/a.deb", 10, "", appname);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Software Update"));
        QCOMPARE(window->Info1->text(), info1);
        QCOMPARE(window->Info2->text(), info2);
        QCOMPARE(window->ReleaseNotesLabel->text(), QStringLiteral("Release notes:"));
        QVERIFY(!window->bar->isVisible());
        QVERIFY(!window->CancelButton->isVisible());
    }

    // Words from the feed and the network are shown as they came, never read as markup: a picture
    // they name (here a named pipe that a writer waits on) is never opened.
    void outsideWordsAreShownAsWritten_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("the offered version") << "version";
        QTest::newRow("the installer's network error") << "network error";
    }
    void outsideWordsAreShownAsWritten()
    {
        QFETCH(QString, where);
        WaitingPipe pipe(QDir(m_fixture->tmpPath()).filePath(QStringLiteral("picture.pipe")));
        QVERIFY(pipe.made);
        const QString words = QStringLiteral("99.0 <img src=\"%1\">").arg(QDir(m_fixture->tmpPath()).filePath("picture.pipe"));
        MessageLog log; // hands the answering back when the case ends
        QStringList boxes;
        MessageDialog::setAnswerer([&](QMessageBox& box) {
            // Laid out and drawn as showing it would.
            box.adjustSize();
            box.grab();
            boxes << readerText(box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
            return nullptr;
        });
        if (where == "version") {
            LocalWebServer server(LocalWebServer::Https);
            server.route(kFeedPath, LocalWebServer::page(feedXml({FeedItem{words}})));
            startCheck(server.url(kFeedPath));
            QVERIFY(waitForCheck(server, 1));
            UpdateWindow* window = UpdateWindow::existing();
            QVERIFY(window && window->isVisible());
            window->grab();
            QVERIFY(!pipe.opened());
            QVERIFY2(readerText(window->Info2).contains(QStringLiteral("Restolo ") + QChar(0x2068) + words + QChar(0x2069)
                                                         + QStringLiteral(" is now")),
                     qPrintable(readerText(window->Info2)));
            // What the feed said is kept as it said it.
            QCOMPARE(UpdaterEngine::LastUpdateVersion(), words);
            QVERIFY(boxes.isEmpty());
        } else {
            UpdateWindow* window = offer(QStringLiteral("https://127.0.0.1:9/restolo.deb"), 200);
            Q_EMIT window->sock->Error(102, words);
            QCOMPARE(boxes.size(), 1);
            QVERIFY(!pipe.opened());
            QCOMPARE(boxes.first(), QStringLiteral("Download failed with a network error: ") + words
                                        + QStringLiteral("\n\n102: This code means that you lost your connection."));
        }
    }

    void theControlsFollowTheWindowSize()
    {
        UpdateWindow* window = offer("https://127.0.0.1:1/a.deb", 10);
        // Buttons as laid out, taller where the desktop's font needs it: they grow up from their
        // bottom edge, which stays anchored.
        const auto grown = [](const QRect& frame, const QWidget* button) {
            QRect room = frame;
            room.setTop(frame.bottom() + 1 - qMax(frame.height(), button->sizeHint().height()));
            return room;
        };
        QCOMPARE(window->size(), QSize(600, 400));
        QCOMPARE(window->InstallButton->geometry(), grown(QRect(402, 360, 178, 20), window->InstallButton));
        window->resize(800, 500);
        QCOMPARE(window->InstallButton->geometry(), grown(QRect(602, 460, 178, 20), window->InstallButton));
        QCOMPARE(window->LaterButton->geometry(), grown(QRect(440, 460, 150, 20), window->LaterButton));
        QCOMPARE(window->SkipButton->geometry(), grown(QRect(226, 460, 202, 20), window->SkipButton));
        QCOMPARE(window->web->geometry(), QRect(20, 110, 760, 338));
        // The bar takes the button row's top; Cancel stands in the row like the buttons.
        QCOMPARE(window->bar->geometry(), QRect(20, window->SkipButton->y(), 598, 20));
        QCOMPARE(window->CancelButton->geometry(), grown(QRect(630, 460, 150, 20), window->CancelButton));
        QCOMPARE(window->Info1->geometry().topLeft(), QPoint(20, 14));
        QCOMPARE(window->Info1->width(), 760);
        QVERIFY(window->Info1->height() >= 20);
        QCOMPARE(window->Info2->geometry(), QRect(20, 46, 760, 30));
    }

    void theChoicesEndTheOffer_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("lastOffered");
        QTest::newRow("Skip This Version") << "skip" << "1.1";
        QTest::newRow("Remind Me Later") << "later" << "";
        QTest::newRow("Escape is Remind Me Later") << "escape" << "";
        QTest::newRow("close box") << "close" << "1.1";
    }
    void theChoicesEndTheOffer()
    {
        QFETCH(QString, how);
        QFETCH(QString, lastOffered);
        UpdateWindow* window = offer("https://127.0.0.1:1/a.deb", 10);
        if (how == "skip")
            QTest::mouseClick(window->SkipButton, Qt::LeftButton);
        else if (how == "later")
            QTest::mouseClick(window->LaterButton, Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(window, Qt::Key_Escape);
        else
            window->close();
        flushDeferredDeletes();
        QVERIFY(!UpdateWindow::existing());
        QCOMPARE(UpdaterEngine::LastUpdateVersion(), lastOffered);
    }

    void releaseNotesShowAndTheirLinksOpenInTheBrowser()
    {
        LocalWebServer server(LocalWebServer::Https);
        server.route("/notes/1.1.html",
                     LocalWebServer::page("<html><body><h1>What is new</h1><p>Faster.</p>"
                                          "<img src=\"file:///etc/hostname\"><a href=\"more.html\">More</a></body></html>",
                                          200, "text/html; charset=utf-8"));
        UrlCatcher browser({QStringLiteral("https"), QStringLiteral("http")});
        UpdateWindow* window = offer("https://127.0.0.1:1/a.deb", 10, QString(), server.url("/notes/1.1.html"));
        QTRY_VERIFY(window->web->toPlainText().contains(QStringLiteral("What is new")));
        QVERIFY(window->web->toPlainText().contains(QStringLiteral("Faster.")));
        // The notes page is all that is fetched: neither the picture nor the link.
        QCOMPARE(server.requests, QStringList{"/notes/1.1.html"});
        Q_EMIT window->web->anchorClicked(QUrl(QStringLiteral("more.html")));
        QCOMPARE(browser.opened, QList<QUrl>{QUrl(server.url("/notes/more.html"))});
    }

    // A link the view is asked to follow opens in the browser only when it leads to a web page: the
    // notes' own targets never lead elsewhere, and whatever else comes (a file, a script) opens nothing.
    void onlyWebLinksOpen_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("opened"); // empty: nothing
        const QString notes = QStringLiteral("https://127.0.0.1:9/notes/1.1.html");
        QTest::newRow("a file") << "file:///etc/passwd" << "";
        QTest::newRow("a file, its scheme in capitals") << "FILE:///etc/passwd" << "";
        QTest::newRow("a file on a host") << "file://localhost/etc/passwd" << "";
        QTest::newRow("a script") << "javascript:alert(1)" << "";
        QTest::newRow("data") << "data:text/html,<p>x</p>" << "";
        QTest::newRow("another scheme") << "ftp://127.0.0.1/x" << "";
        QTest::newRow("relative") << "more.html" << "https://127.0.0.1:9/notes/more.html";
        QTest::newRow("http") << "http://example.com/a" << "http://example.com/a";
        QTest::newRow("https, in capitals") << "HTTPS://example.com/a" << "https://example.com/a";
    }
    void onlyWebLinksOpen()
    {
        QFETCH(QString, link);
        QFETCH(QString, opened);
        // Every scheme caught, so that anything opened shows here.
        UrlCatcher desktop({QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("file"),
                            QStringLiteral("javascript"), QStringLiteral("data"), QStringLiteral("ftp")});
        UpdateWindow* window = offer("https://127.0.0.1:1/a.deb", 10, QString(), QStringLiteral("https://127.0.0.1:9/notes/1.1.html"));
        Q_EMIT window->web->anchorClicked(QUrl(link));
        QCOMPARE(desktop.opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
    }

    // Notes past their bound show what came up to it, ending at a whole character; a notes page
    // that never ends is stopped there.
    void longReleaseNotesStopAtTheBound_data()
    {
        QTest::addColumn<bool>("endless");
        QTest::newRow("past the bound, inside a character") << false;
        QTest::newRow("never ends") << true;
    }
    void longReleaseNotesStopAtTheBound()
    {
        QFETCH(bool, endless);
        const qint64 limit = UpdateWindow::kNotesLimit;
        QByteArray notes;
        const QByteArray line = "Fixed: the countdown keeps its time when the machine sleeps.\n";
        while (notes.size() + line.size() < limit - 1)
            notes += line;
        notes += QByteArray(limit - 1 - notes.size(), 'a');
        const QString shown = QString::fromUtf8(notes);
        // A two-byte character across the bound.
        notes += QByteArray("\xc3\xa9 and more");
        LocalWebServer server(LocalWebServer::Https);
        LocalWebServer::Response response = LocalWebServer::page(notes, 200, "text/plain; charset=utf-8");
        response.neverEnd = endless;
        server.route("/notes.txt", response);
        UpdateWindow* window = offer("https://127.0.0.1:1/a.deb", 10, QString(), server.url("/notes.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() == 1 && !window->notesPending()
                                     && !window->web->document()->isEmpty(), 20000);
        // What fits the notes' bounds, from the start (here the cost of laying out its lines comes first), and a
        // line of ours that says the rest is not shown.
        QString text = window->web->toPlainText();
        const QString cut = u'\n' + UpdateWindow::kNotesCut();
        QVERIFY(text.endsWith(cut));
        text.chop(cut.size());
        QVERIFY(shown.startsWith(text));
        QVERIFY2(text.size() >= qMin(shown.size(), NotesMarkup::kBounds.characters / 2),
                 qPrintable(QString::number(text.size())));
        QTRY_COMPARE(server.openConnections(), 0);
    }

    // Notes that end early are never shown as if they were whole, and the program answers all the
    // while. The notes give up a transfer silent for a minute, and any after five minutes in all;
    // watched here at ScaledTransferTimes.
    void releaseNotesEndInTime_data()
    {
        using M = LocalWebServer::Response;
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("stallAfter");  // body bytes before the silence
        QTest::addColumn<qint64>("promised"); // the time the notes are given up after; 0: a bound ends them
        QTest::addColumn<bool>("shown");      // what came up to the bound is shown
        const qint64 silent = 60 * 1000;
        const qint64 inAll = 5 * 60 * 1000;
        QTest::newRow("one chunk that never ends") << int(M::EndlessChunk) << 0 << qint64(0) << true;
        QTest::newRow("a header line that never ends") << int(M::EndlessHeaderLine) << 0 << qint64(0) << false;
        QTest::newRow("header lines for ever") << int(M::EndlessHeaderLines) << 0 << qint64(0) << false;
        QTest::newRow("a byte now and then, past five minutes") << int(M::Drip) << 0 << inAll << false;
        QTest::newRow("silent after part of the notes") << int(M::Stall) << 8 * 1024 << silent << false;
        QTest::newRow("silent after the headers") << int(M::Stall) << 0 << silent << false;
    }
    void releaseNotesEndInTime()
    {
        QFETCH(int, how);
        QFETCH(int, stallAfter);
        QFETCH(qint64, promised);
        QFETCH(bool, shown);
        const ScaledTransferTimes times;
        const qint64 endsAfter = ScaledTransferTimes::scaled(promised);
        const int waitMs = promised ? int(ScaledTransferTimes::waitForEnd(promised)) : 20000;
        QByteArray notes;
        while (notes.size() < 16 * 1024)
            notes += "Fixed: the countdown keeps its time when the machine sleeps.\n";
        LocalWebServer::Response response = LocalWebServer::misbehaving(LocalWebServer::Response::Misbehaviour(how), notes);
        response.stallAfter = stallAfter;
        response.dripInterval = 200;
        LocalWebServer server(LocalWebServer::Https);
        server.route("/notes.txt", response);
        UpdateWindow* window = UpdateWindow::instance();
        HTTPSocket* socket = window->notesSocket();
        LoopWatch watch;
        offer("https://127.0.0.1:1/a.deb", 10, QString(), server.url("/notes.txt"));
        QVERIFY(QTest::qWaitFor([&] { return server.requests.size() == 1 && !socket->isBusy(); }, waitMs));
        const qint64 took = watch.elapsed();
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 2000);
        if (shown)
            QTRY_VERIFY_WITH_TIMEOUT(!window->notesPending() && window->web->toPlainText().size()
                                         >= qMin(qsizetype(UpdateWindow::kNotesLimit), NotesMarkup::kBounds.characters / 2), 20000);
        QTest::qWait(50);
        if (!shown)
            QCOMPARE(window->web->toPlainText(), QString());
        QVERIFY2(watch.longestStep() < stepBoundMs(), qPrintable(QString::number(watch.longestStep())));
        // Timers never fire early, however busy the machine.
        QVERIFY2(took >= endsAfter, qPrintable(QString::number(took)));
    }

    void releaseNotesOverPlainHttpElsewhereAreRefused()
    {
        UpdateWindow* window = UpdateWindow::instance();
        QStringList errors;
        for (HTTPSocket* socket : window->findChildren<HTTPSocket*>())
            connect(socket, &HTTPSocket::Error, this, [&](int, const QString& text) { errors << text; });
        window->Init("1.1", "http://10.0.0.1/notes.html", "https://127.0.0.1:1/a.deb", 10, "", "ZOKA Restolo");
        // Refused on the next turn of the event loop, before any connection is tried.
        QTRY_COMPARE_WITH_TIMEOUT(errors, QStringList{"Only https, or http on this computer, is fetched"}, 1000);
        QVERIFY(window->web->toPlainText().isEmpty());
    }

    void returnStartsTheDownload()
    {
        LocalWebServer server(LocalWebServer::Https);
        LocalWebServer::Response hang;
        hang.hang = true;
        server.route("/a.deb", hang);
        UpdateWindow* window = offer(server.url("/a.deb"), 10);
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(downloadState(window));
        QCOMPARE(window->InstallButton->text(), QStringLiteral("Downloading..."));
        QTRY_COMPARE(server.requests, QStringList{"/a.deb"});
    }

    void theInstallerIsWrittenOpenedAndTheProgramQuits_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<int>("redirects");
        QTest::addColumn<QString>("digest");   // lower, upper, none (the feed gives none)
        QTest::addColumn<bool>("refusingWindow");
        QTest::addColumn<QString>("written");
        QTest::addColumn<qint64>("lasting"); // the server sends it slowly but steadily over this long; 0: at once
        QTest::newRow("a .deb") << "/restolo_1.1_amd64.deb" << QStringList() << 0 << "lower" << false << "install.deb"
                                << qint64(0);
        QTest::newRow("an AppImage, the first name taken") << "/ZOKA-Restolo.AppImage" << QStringList{"install.AppImage"}
                                                          << 0 << "lower" << false << "install1.AppImage" << qint64(0);
        QTest::newRow("no extension") << "/setup" << QStringList() << 0 << "lower" << false << "install.exe" << qint64(0);
        QTest::newRow("two names taken") << "/setup" << QStringList{"install.exe", "install1.exe"} << 0 << "lower"
                                         << false << "install2.exe" << qint64(0);
        QTest::newRow("four redirects, upper-case digest") << "/restolo.deb" << QStringList() << 4 << "upper" << false
                                                            << "install.deb" << qint64(0);
        QTest::newRow("no digest in the feed") << "/restolo.deb" << QStringList() << 0 << "none" << false
                                               << "install.deb" << qint64(0);
        // A window that refuses to close (as the service center's sheet does while it sends) must not
        // keep the program open beside its installer.
        QTest::newRow("a window refuses to close") << "/restolo.deb" << QStringList() << 0 << "lower" << true
                                                   << "install.deb" << qint64(0);
        // A slow but steady download is never cut off: it may last longer than the five minutes a
        // feed or notes transfer is given (watched at ScaledTransferTimes).
        QTest::newRow("slow but steady for six minutes") << "/restolo.deb" << QStringList() << 0 << "lower" << false
                                                         << "install.deb" << qint64(6 * 60 * 1000);
    }
    void theInstallerIsWrittenOpenedAndTheProgramQuits()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, present);
        QFETCH(int, redirects);
        QFETCH(QString, digest);
        QFETCH(bool, refusingWindow);
        QFETCH(QString, written);
        QFETCH(qint64, lasting);
        // Only the slow row watches the transfer's own times; the others keep the real ones, so that a
        // busy machine cannot end a download that is going well.
        std::optional<ScaledTransferTimes> times;
        if (lasting)
            times.emplace();
        LocalWebServer server(LocalWebServer::Https);
        // Larger than what the network layer hands over at once, so that it arrives in pieces.
        const QByteArray bytes = installer(3 * 1024 * 1024 + 17);
        LocalWebServer::Response response = LocalWebServer::page(bytes, 200, "application/octet-stream");
        if (lasting) {
            response.pieces = 60;
            response.pieceInterval = int(ScaledTransferTimes::scaled(lasting) / response.pieces);
        }
        server.route(path, response);
        QString start = path;
        for (int i = redirects; i > 0; --i) {
            const QString hop = QStringLiteral("/hop%1").arg(i);
            server.route(hop, LocalWebServer::redirect(server.url(start)));
            start = hop;
        }
        for (const QString& name : present)
            writeTextFile(QDir(m_fixture->tmpPath()).filePath(name), "left from before");
        UrlCatcher desktop({QStringLiteral("file")});
        MessageLog log;
        const QString expected = digest == "none" ? QString() : digest == "upper" ? md5Of(bytes).toUpper() : md5Of(bytes);
        UpdateWindow* window = offer(server.url(start), bytes.size(), expected);
        class RefusesToClose : public QWidget {
        protected:
            void closeEvent(QCloseEvent* event) override { event->ignore(); }
        };
        std::unique_ptr<RefusesToClose> refusing;
        if (refusingWindow) {
            refusing = std::make_unique<RefusesToClose>();
            refusing->show();
        }
        // The program's ways out, the Quit command's among them.
        class App app;
        app.connectWaysOut(*qGuiApp, nullptr);

        QTimer::singleShot(0, window, [window] { QTest::mouseClick(window->InstallButton, Qt::LeftButton); });
        // The row's own: a give-up left from an earlier row would end a later, longer one.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        connect(&giveUp, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
        giveUp.start(int(kExchangeWaitMs + ScaledTransferTimes::scaled(lasting)));
        // The program's own event loop: the download ends it with exit code 0.
        const int code = QCoreApplication::exec();
        UpdateWindow::setQuitProgram({});
        // A failed download also ends the loop with 0, as its message closes the last window: say which.
        QVERIFY2(log.texts.isEmpty(), qPrintable(log.texts.join(QLatin1Char('\n'))));
        QCOMPARE(code, 0);

        const QString file = QDir(m_fixture->tmpPath()).filePath(written);
        QCOMPARE(readFileBytes(file), bytes);
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(file)});
        for (const QString& name : present)
            QCOMPARE(readFileBytes(QDir(m_fixture->tmpPath()).filePath(name)), QByteArray("left from before"));
        QCOMPARE(UpdaterEngine::LastUpdateVersion(), QStringLiteral("1.1"));
    }

    void everyFailureShowsItsMessage_data()
    {
        QTest::addColumn<QString>("served");   // what the installer address gives
        QTest::addColumn<int>("length");       // the length the feed announced
        QTest::addColumn<bool>("wrongDigest");
        QTest::addColumn<QString>("message");  // the start of the message shown
        QTest::addColumn<QString>("lastOffered");
        QTest::newRow("shorter") << "100 bytes" << 200 << false << kFailedLength << "1.1";
        QTest::newRow("longer") << "300 bytes" << 200 << false << kFailedLength << "1.1";
        QTest::newRow("a body that never ends") << "endless" << 200000 << false << kFailedLength << "1.1";
        QTest::newRow("size not announced, longer") << "300 bytes, no size" << 200 << false << kFailedLength << "1.1";
        QTest::newRow("digest differs") << "200 bytes" << 200 << true
                                        << "Failed to download file. The file does not match the checksum." << "1.1";
        QTest::newRow("404 of the right length") << "404" << 200 << false << kFailedLength << "1.1";
        QTest::newRow("500 of the right length") << "500" << 200 << false << kFailedLength << "1.1";
        QTest::newRow("empty body, no length announced") << "empty" << 0 << false << kFailedLength << "1.1";
        QTest::newRow("fifth redirect") << "5 redirects" << 200 << false
                                        << kEngineError + "Too many redirects on download." << "1.1";
        QTest::newRow("redirect without a location") << "no location" << 200 << false
                                                     << kEngineError + "No new location in redirect." << "1.1";
        QTest::newRow("redirect from https to http") << "to http" << 200 << false
                                                     << "Download failed with a network error: " << "";
        QTest::newRow("plain http to another host") << "http elsewhere" << 200 << false
                                                    << "Download failed with a network error: " << "";
        // Refused before any connection: nothing is sent to that address.
        QTest::newRow("plain http to an IP address") << "http to 10.0.0.1" << 200 << false
                                                     << "Download failed with a network error: Only https, or http on "
                                                        "this computer, is fetched\n\n"
                                                     << "";
        QTest::newRow("nobody listening") << "refused" << 200 << false
                                          << "Download failed with a network error: Connection refused\n\n"
                                             "102: This code means that you lost your connection."
                                          << "";
        QTest::newRow("temporary folder missing") << "no folder" << 200 << false
                                                  << "Failed to write the updater to disc. No update was installed. "
                                                  << "";
        QTest::newRow("the desktop cannot open it") << "cannot open" << 200 << false
                                                    << "Failed to launch the updater. Error 1" << "1.1";
    }
    void everyFailureShowsItsMessage()
    {
        QFETCH(QString, served);
        QFETCH(int, length);
        QFETCH(bool, wrongDigest);
        QFETCH(QString, message);
        QFETCH(QString, lastOffered);
        LocalWebServer server(LocalWebServer::Https);
        LocalWebServer plain;
        const QByteArray right = installer(200);
        QString address = server.url("/restolo.deb");
        LocalWebServer::Response response = LocalWebServer::page(right, 200, "application/octet-stream");
        if (served == "100 bytes")
            response.body = installer(100);
        else if (served.startsWith("300 bytes")) {
            response.body = installer(300);
            response.announceLength = !served.endsWith("no size");
        } else if (served == "endless")
            response.neverEnd = true;
        else if (served == "404" || served == "500")
            response.status = served.toInt();
        else if (served == "empty") {
            response.body.clear();
            response.announceLength = false;
        } else if (served == "5 redirects") {
            for (int i = 0; i < 5; ++i)
                server.route(QStringLiteral("/r%1").arg(i), LocalWebServer::redirect(server.url(QStringLiteral("/r%1").arg(i + 1))));
            address = server.url("/r0");
        } else if (served == "no location") {
            response = LocalWebServer::page("moved", 302);
        } else if (served == "to http") {
            plain.route("/restolo.deb", LocalWebServer::page(right));
            server.route("/go", LocalWebServer::redirect(plain.url("/restolo.deb")));
            address = server.url("/go");
        } else if (served == "http elsewhere")
            address = QStringLiteral("http://updates.example.com/restolo.deb");
        else if (served == "http to 10.0.0.1")
            address = QStringLiteral("http://10.0.0.1/restolo.deb");
        else if (served == "refused")
            address = QStringLiteral("https://127.0.0.1:9/restolo.deb");
        else if (served == "no folder")
            qputenv("TMPDIR", QDir(m_fixture->tmpPath()).filePath("missing").toUtf8());
        server.route("/restolo.deb", response);

        UrlCatcher desktop({QStringLiteral("file")}, served == "cannot open");
        MessageLog log;
        UpdateWindow* window = offer(address, length, md5Of(right) + (wrongDigest ? "0" : ""));
        QTest::mouseClick(window->InstallButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(log.texts.size(), 1, kExchangeWaitMs);
        QVERIFY2(log.texts.first().startsWith(message), qPrintable(log.texts.first()));
        QCOMPARE(UpdaterEngine::LastUpdateVersion(), lastOffered);
        // Once the message is read, the window goes as Cancel takes it; nothing was opened, and only a
        // launch failure left a file.
        flushDeferredDeletes();
        QVERIFY(!UpdateWindow::existing());
        QVERIFY(desktop.opened.isEmpty());
        QCOMPARE(filesIn(m_fixture->tmpPath()).size(), served == "cannot open" ? 1 : 0);
        QVERIFY(plain.requests.isEmpty());
        // A transfer that went on too long was stopped, not read to its end.
        QTRY_COMPARE(server.openConnections(), 0);
        QTest::qWait(50);
        QCOMPARE(log.texts.size(), 1);
    }

    // The installer is opened by the desktop's opener: here this test program on PATH as xdg-open, which
    // writes down how it was started. Whatever this process ignores or blocks, the opener starts as from
    // a clean shell, in a session of its own and not as this process's child, and is reported launched
    // once. One that cannot start gives the message with the errno of its start, and a line on
    // standard error with the cause and the installer's place.
    void theOpenerStartsCleanOrSaysWhy_data()
    {
        QTest::addColumn<QString>("opener");  // what stands on PATH as xdg-open
        QTest::addColumn<int>("ignored");     // a signal this process ignores meanwhile, or 0
        QTest::addColumn<int>("blocked");     // a signal it blocks, or 0
        QTest::addColumn<int>("error");       // the code in the message; 0 when launched
        QTest::newRow("launched") << "recorder" << 0 << 0 << 0;
        QTest::newRow("launched, SIGCHLD ignored") << "recorder" << int(SIGCHLD) << 0 << 0;
        QTest::newRow("launched, SIGPIPE ignored, SIGTERM blocked") << "recorder" << int(SIGPIPE) << int(SIGTERM) << 0;
        QTest::newRow("no opener on PATH") << "none" << 0 << 0 << int(ENOENT);
        QTest::newRow("no opener on PATH, SIGCHLD ignored") << "none" << int(SIGCHLD) << 0 << int(ENOENT);
        QTest::newRow("the opener's exec fails") << "not a program" << 0 << 0 << int(ENOEXEC);
        QTest::newRow("the opener's exec fails, SIGCHLD ignored") << "not a program" << int(SIGCHLD) << 0 << int(ENOEXEC);
    }
    void theOpenerStartsCleanOrSaysWhy()
    {
        QFETCH(QString, opener);
        QFETCH(int, ignored);
        QFETCH(int, blocked);
        QFETCH(int, error);
        QTemporaryDir bin;
        const QString standIn = bin.filePath("xdg-open");
        if (opener == "recorder") {
            QVERIFY(QFile::link(QCoreApplication::applicationFilePath(), standIn));
        } else if (opener == "not a program") {
            writeTextFile(standIn, "neither a script nor a program\n");
            QVERIFY(QFile::setPermissions(standIn, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        LocalWebServer server(LocalWebServer::Https);
        const QByteArray bytes = installer(200);
        server.route("/restolo.deb", LocalWebServer::page(bytes, 200, "application/octet-stream"));
        const QString record = bin.filePath("starts");
        ScopedEnv path("PATH", bin.path());
        ScopedEnv where("OPENER_RECORD", record);
        int quits = 0;
        UpdateWindow::setQuitProgram([&quits] { ++quits; });
        MessageLog log;
        StderrCapture said;
        struct sigaction before = {};
        if (ignored) {
            struct sigaction ignore = {};
            ignore.sa_handler = SIG_IGN;
            ::sigaction(ignored, &ignore, &before);
        }
        sigset_t mask;
        sigemptyset(&mask);
        if (blocked)
            sigaddset(&mask, blocked);
        ::sigprocmask(SIG_BLOCK, &mask, nullptr);
        UpdateWindow* window = offer(server.url("/restolo.deb"), bytes.size(), md5Of(bytes));
        QTest::mouseClick(window->InstallButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(quits > 0 || !log.texts.isEmpty(), kExchangeWaitMs);
        ::sigprocmask(SIG_UNBLOCK, &mask, nullptr);
        if (ignored)
            ::sigaction(ignored, &before, nullptr);
        UpdateWindow::setQuitProgram({});
        const QStringList installers = filesIn(m_fixture->tmpPath());
        QVERIFY2(installers.size() == 1, qPrintable(log.texts.join(QLatin1Char('\n'))));
        const QString installerPath = QDir(m_fixture->tmpPath()).filePath(installers.first());
        if (error) {
            QCOMPARE(log.texts, QStringList{QStringLiteral("Failed to launch the updater. Error %1").arg(error)});
            QCOMPARE(quits, 0);
            const QString line = QString::fromLocal8Bit(said.text());
            QVERIFY2(line.contains(QLatin1String("xdg-open")) && line.contains(QString::fromLocal8Bit(std::strerror(error)))
                         && line.contains(installerPath),
                     qPrintable(line));
            QVERIFY(!QFile::exists(record));
            return;
        }
        QVERIFY2(log.texts.isEmpty(), qPrintable(log.texts.join(QLatin1Char('\n'))));
        QCOMPARE(quits, 1);
        QTRY_VERIFY_WITH_TIMEOUT(readFileBytes(record).endsWith("end\n"), kAtOnceMs);
        // Once: one start, and its record whole.
        const QList<QByteArray> lines = readFileBytes(record).split('\n');
        QCOMPARE(lines.count("end"), 1);
        QMap<QByteArray, QByteArray> status;
        for (const QByteArray& line : lines)
            if (const int colon = line.indexOf(':'); colon > 0)
                status.insert(line.left(colon), line.mid(colon + 1).trimmed());
        QCOMPARE(status.value("argument"), QFile::encodeName(installerPath));
        // No signal ignored, none blocked: what exec leaves of the parent's.
        QCOMPARE(status.value("SigIgn"), QByteArray("0000000000000000"));
        QCOMPARE(status.value("SigBlk"), QByteArray("0000000000000000"));
        // A grandchild in a session of its own: nothing here waits for it or ends it with this session.
        QVERIFY2(status.value("PPid").toLongLong() != ::getpid(), status.value("PPid").constData());
        QVERIFY2(status.value("Session").toLongLong() != ::getsid(0), status.value("Session").constData());
    }

    // Installer answers that would hold the program or its memory end with the message of what went
    // wrong, the partial file removed, the connection closed, the program answering all the while. The
    // download gives up a transfer silent for a minute (watched at ScaledTransferTimes); however slowly
    // the bytes arrive otherwise, the answer's own bound comes first.
    void misbehavingInstallersEndInTime_data()
    {
        using M = LocalWebServer::Response;
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("stallAfter");  // body bytes before the silence; -1: half of it
        QTest::addColumn<qint64>("promised"); // the time the download is given up after; 0: a bound ends it
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("lastOffered");
        const QString lost = QStringLiteral("102: This code means that you lost your connection.");
        const qint64 silent = 60 * 1000;
        QTest::newRow("one chunk that never ends") << int(M::EndlessChunk) << 0 << qint64(0) << kFailedLength << "1.1";
        QTest::newRow("well-formed chunks that never end") << int(M::EndlessChunks) << 0 << qint64(0) << kFailedLength
                                                           << "1.1";
        QTest::newRow("a header line that never ends") << int(M::EndlessHeaderLine) << 0 << qint64(0) << lost << "";
        QTest::newRow("header lines for ever") << int(M::EndlessHeaderLines) << 0 << qint64(0) << lost << "";
        // Silence on an open connection: after the idle time, the network error. curl averages the
        // speed over the last few seconds: silence after data shows some seconds late.
        QTest::newRow("stalls halfway") << int(M::Stall) << -1 << silent << lost << "";
        QTest::newRow("silent after the headers") << int(M::Stall) << 0 << silent << lost << "";
    }
    void misbehavingInstallersEndInTime()
    {
        QFETCH(int, how);
        QFETCH(int, stallAfter);
        QFETCH(qint64, promised);
        QFETCH(QString, message);
        QFETCH(QString, lastOffered);
        const ScaledTransferTimes times;
        const qint64 endsAfter = ScaledTransferTimes::scaled(promised);
        const int waitMs = promised ? int(ScaledTransferTimes::waitForEnd(promised)) : 20000;
        const QByteArray bytes = installer(2 * 1024 * 1024);
        LocalWebServer::Response response = LocalWebServer::misbehaving(LocalWebServer::Response::Misbehaviour(how), bytes.left(64 * 1024));
        if (how == LocalWebServer::Response::Stall) {
            response.body = bytes;
            response.stallAfter = stallAfter < 0 ? bytes.size() / 2 : stallAfter;
        }
        LocalWebServer server(LocalWebServer::Https);
        server.route("/restolo.deb", response);
        MessageLog log;
        UpdateWindow* window = offer(server.url("/restolo.deb"), bytes.size(), md5Of(bytes));
        LoopWatch watch;
        QTest::mouseClick(window->InstallButton, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !log.texts.isEmpty(); }, waitMs));
        const qint64 took = watch.elapsed();
        QCOMPARE(log.texts.size(), 1);
        QVERIFY2(log.texts.first().contains(message), qPrintable(log.texts.first()));
        QCOMPARE(UpdaterEngine::LastUpdateVersion(), lastOffered);
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 2000);
        QVERIFY(filesIn(m_fixture->tmpPath()).isEmpty());
        flushDeferredDeletes();
        QVERIFY(!UpdateWindow::existing());
        QVERIFY2(watch.longestStep() < stepBoundMs(), qPrintable(QString::number(watch.longestStep())));
        // Timers never fire early, however busy the machine.
        QVERIFY2(took >= endsAfter, qPrintable(QString::number(took)));
    }

    // A disk that fills up: the first write that fails ends the download with the write message, while
    // the rest of the installer is still on its way (here it never comes: the server stalls).
    void aFullDiskEndsTheDownloadAtTheFirstFailedWrite()
    {
        const QByteArray bytes = installer(8 * 1024 * 1024);
        LocalWebServer::Response response = LocalWebServer::misbehaving(LocalWebServer::Response::Stall, bytes);
        response.stallAfter = 4 * 1024 * 1024;
        LocalWebServer server(LocalWebServer::Https);
        server.route("/restolo.deb", response);
        MessageLog log;
        UpdateWindow* window = offer(server.url("/restolo.deb"), bytes.size(), md5Of(bytes));
        // Files of this process end at 1 MiB, and writing past that fails instead of killing it.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 1024 * 1024;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        LoopWatch watch;
        QTest::mouseClick(window->InstallButton, Qt::LeftButton);
        // Well before the minute without data that would end it otherwise.
        const bool shown = QTest::qWaitFor([&] { return !log.texts.isEmpty(); }, withRoom(5000));
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(shown);
        QCOMPARE(log.texts, QStringList{"Failed to write the updater to disc. No update was installed. "});
        QCOMPARE(UpdaterEngine::LastUpdateVersion(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 2000);
        QVERIFY(filesIn(m_fixture->tmpPath()).isEmpty());
        flushDeferredDeletes();
        QVERIFY(!UpdateWindow::existing());
    }

    void cancelBecomesUsableAfterTwoSeconds()
    {
        LocalWebServer server(LocalWebServer::Https);
        LocalWebServer::Response hang;
        hang.hang = true;
        server.route("/restolo.deb", hang);
        MessageLog log;
        UpdateWindow* window = offer(server.url("/restolo.deb"), 10);
        QTest::mouseClick(window->InstallButton, Qt::LeftButton);
        QVERIFY(downloadState(window));
        QVERIFY(!window->CancelButton->isEnabled());
        // Escape is Cancel's: while Cancel is not usable it neither cancels nor closes the window.
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(UpdateWindow::existing() && window->isVisible());
        QVERIFY(downloadState(window));
        QTest::qWait(1500);
        QVERIFY(!window->CancelButton->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(window->CancelButton->isEnabled(), 1500);
        QCOMPARE(server.openConnections(), 1);
        QTest::keyClick(window, Qt::Key_Escape);
        flushDeferredDeletes();
        QVERIFY(!UpdateWindow::existing());
        QTRY_COMPARE(server.openConnections(), 0);
        QTest::qWait(100);
        QVERIFY(log.texts.isEmpty());
        QCOMPARE(UpdaterEngine::LastUpdateVersion(), QStringLiteral("1.1"));
    }

    // The error box is transient for the update window that shows it (not for the program's hidden
    // leader window): for the window's own checks, a network error and an error of the update engine.
    void theErrorBoxBelongsToTheWindow_data()
    {
        QTest::addColumn<QString>("served");
        QTest::newRow("a check of the window's") << "100 bytes";
        QTest::newRow("a network error") << "refused";
        QTest::newRow("an error of the update engine") << "no location";
    }
    void theErrorBoxBelongsToTheWindow()
    {
        QFETCH(QString, served);
        LocalWebServer server(LocalWebServer::Https);
        QString address = server.url("/restolo.deb");
        if (served == "100 bytes")
            server.route("/restolo.deb", LocalWebServer::page(installer(100), 200, "application/octet-stream"));
        else if (served == "no location")
            server.route("/restolo.deb", LocalWebServer::page("moved", 302));
        else
            address = QStringLiteral("https://127.0.0.1:9/restolo.deb");
        MessageLog log; // hands the answering back when the case ends
        // Asked while the box is up: once it is answered, the window goes.
        QList<QWidget*> parents;
        QList<bool> transientForWindow;
        MessageDialog::setAnswerer([&](QMessageBox& box) {
            box.winId(); // made on screen as showing it does, with the window system's parent
            parents << box.parentWidget();
            UpdateWindow* shown = UpdateWindow::existing();
            transientForWindow << (shown && shown->windowHandle() && box.windowHandle()->transientParent() == shown->windowHandle());
            return nullptr;
        });
        UpdateWindow* window = offer(address, 200);
        QTest::mouseClick(window->InstallButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(parents.size(), 1, 10000);
        QCOMPARE(parents.first(), static_cast<QWidget*>(window));
        QCOMPARE(transientForWindow, QList<bool>{true});
    }

    void theCloseBoxEndsTheDownload()
    {
        LocalWebServer server(LocalWebServer::Https);
        LocalWebServer::Response endless;
        endless.neverEnd = true;
        server.route("/restolo.deb", endless);
        UrlCatcher desktop({QStringLiteral("file")});
        MessageLog log;
        UpdateWindow* window = offer(server.url("/restolo.deb"), 500000000);
        QTest::mouseClick(window->InstallButton, Qt::LeftButton);
        QTRY_COMPARE(server.openConnections(), 1);
        window->close();
        flushDeferredDeletes();
        QVERIFY(!UpdateWindow::existing());
        QTRY_COMPARE(server.openConnections(), 0);
        QTest::qWait(100);
        QVERIFY(log.texts.isEmpty());
        QVERIFY(desktop.opened.isEmpty());
        QVERIFY(filesIn(m_fixture->tmpPath()).isEmpty());
    }

    void theBarShowsTheShare_data()
    {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::newRow("a quarter") << qint64(50000) << qint64(200000) << 100 << 25;
        QTest::newRow("fraction dropped") << qint64(1999) << qint64(10000) << 100 << 19;
        QTest::newRow("no size announced: busy") << qint64(50000) << qint64(-1) << 0 << -1;
    }
    void theBarShowsTheShare()
    {
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(int, maximum);
        QFETCH(int, value);
        UpdateWindow* window = offer("https://127.0.0.1:1/a.deb", 10);
        window->sock_ReceiveProgress(received, total);
        QCOMPARE(window->bar->maximum(), maximum);
        if (value >= 0)
            QCOMPARE(window->bar->value(), value);
    }

    void aSecondOfferLeavesTheRunningDownloadAlone()
    {
        LocalWebServer server(LocalWebServer::Https);
        LocalWebServer::Response hang;
        hang.hang = true;
        server.route("/restolo.deb", hang);
        UpdateWindow* window = offer(server.url("/restolo.deb"), 10, "abc");
        QTest::mouseClick(window->InstallButton, Qt::LeftButton);
        window->Init("1.2", QString(), "https://127.0.0.1:1/other.deb", 20, "def", "ZOKA Restolo");
        QCOMPARE(window->DownloadURL, server.url("/restolo.deb"));
        QCOMPARE(window->DownloadLength, 10);
        QCOMPARE(window->DownloadCheckSum, QStringLiteral("abc"));
        QVERIFY(downloadState(window));
    }

    // The window's own download holds back a newer offer (the engine's side: tst_updatefeed).
    void aNewOfferWaitsForTheRunningDownload()
    {
        LocalWebServer server(LocalWebServer::Https);
        server.route("/restolo.deb", LocalWebServer::hanging());
        UpdaterEngine::appname = QStringLiteral("ZOKA Restolo");
        FeedItem first{"1.1", server.url("/restolo.deb")};
        UpdaterEngine::GotXML(feedXml({first}));
        UpdateWindow* window = UpdateWindow::existing();
        QVERIFY(window);
        QTest::mouseClick(window->InstallButton, Qt::LeftButton);
        QTRY_COMPARE(server.requests.size(), 1);
        const QString offer = window->Info2->text();

        UpdaterEngine::GotXML(feedXml({FeedItem{"1.2", "https://127.0.0.1:1/other.deb"}}));
        QCOMPARE(UpdaterEngine::LastUpdateVersion(), QStringLiteral("1.1"));
        QCOMPARE(window->Info2->text(), offer);
        QCOMPARE(window->DownloadURL, first.url);

        // Once that download is given up, the next check offers the newer version.
        QTRY_VERIFY_WITH_TIMEOUT(window->CancelButton->isEnabled(), 3000);
        QTest::mouseClick(window->CancelButton, Qt::LeftButton);
        flushDeferredDeletes();
        UpdaterEngine::GotXML(feedXml({FeedItem{"1.2", "https://127.0.0.1:1/other.deb"}}));
        QCOMPARE(offeredVersion(), QStringLiteral("1.2"));
    }

    void skipAndLaterDecideTheNextOffer_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("nextOffer");
        QTest::newRow("Skip This Version") << "SkipButton" << "1.2";
        QTest::newRow("Remind Me Later") << "LaterButton" << "1.1";
    }
    void skipAndLaterDecideTheNextOffer()
    {
        QFETCH(QString, button);
        QFETCH(QString, nextOffer);
        LocalWebServer server(LocalWebServer::Https);
        QVERIFY(server.isListening());
        server.route(kFeedPath, LocalWebServer::page(feedXml({FeedItem{"1.1"}, FeedItem{"1.2"}, FeedItem{"1.3"}})));

        startCheck(server.url(kFeedPath));
        QVERIFY(waitForCheck(server, 1));
        QCOMPARE(offeredVersion(), QStringLiteral("1.1"));
        QTest::mouseClick(UpdateWindow::existing()->findChild<QPushButton*>(button), Qt::LeftButton);
        flushDeferredDeletes();
        QVERIFY(!UpdateWindow::existing());

        startCheck(server.url(kFeedPath));
        QVERIFY(waitForCheck(server, 2));
        QCOMPARE(offeredVersion(), nextOffer);
    }

    void launchChecksFollowTheRecordedTime_data()
    {
        QTest::addColumn<int>("daysSinceLastCheck");   // -1: never checked
        QTest::addColumn<int>("requests");
        QTest::newRow("interval passed") << 2 << 1;
        QTest::newRow("checked today") << 0 << 0;
        QTest::newRow("never checked") << -1 << 1;
    }
    void launchChecksFollowTheRecordedTime()
    {
        QFETCH(int, daysSinceLastCheck);
        QFETCH(int, requests);
        LocalWebServer server(LocalWebServer::Https);
        server.route(kFeedPath, LocalWebServer::page(feedXml({FeedItem{"1.1"}})));
        const QDateTime last = QDateTime::currentDateTime().addDays(-daysSinceLastCheck).addSecs(-60);
        QJsonObject settings{{"first_run", false},
                             {"SecondLaunchFlag", "true"},
                             {"mainWindow", false},
                             {"SUScheduledCheckInterval", 86400.0}};
        if (daysSinceLastCheck >= 0)
            settings.insert("SULastCheckTime", PreferenceDomain::fromDate(last));
        writeTextFile(m_fixture->folders().preferencesFile(), QJsonDocument(settings).toJson());
        qputenv("RESTOLO_UPDATE_HOST", server.base().toUtf8());
        auto* app = new class App;
        setCurrentApp(app);
        app->Event_Open();
        app->Event_NewDocument();
        if (requests)
            QVERIFY(waitForCheck(server, requests));
        else
            QTest::qWait(300);
        QCOMPARE(server.requests.size(), requests);
        app->Event_Close();
        closeUpdateWindow();
        if (QuorlinWindow* window = QuorlinWindow::existing())
            window->Close();
        flushDeferredDeletes();
        delete app;
        setCurrentApp(nullptr);
        qputenv("RESTOLO_UPDATE_HOST", "http://127.0.0.1:9");
    }

    // SIGTERM while the release notes are read or built ends the program within its second, status
    // 0, its record saved: the way out never waits for the notes. Before, a long list or a large
    // table was built in the view on the window's thread, holding it (and the signal) for seconds
    // to minutes.
    void sigtermWhileTheNotesAreBuiltEndsTheProgram_data()
    {
        QTest::addColumn<QByteArray>("notes");
        QTest::addColumn<int>("after"); // ms after the notes were served
        QByteArray items = "<ul>";
        for (int i = 0; i < 12000; ++i)
            items += "<li>Fixed issue number " + QByteArray::number(i) + " in the timer window</li>";
        items += "</ul>";
        QByteArray table = "<table>" + ("<tr>" + QByteArray("<td>cell text here</td>").repeated(64) + "</tr>").repeated(64)
                           + "</table>";
        for (const int after : {0, 500, 1500, 3000}) {
            QTest::addRow("12,000 list items, %d ms after", after) << items << after;
            QTest::addRow("64 x 64 table, %d ms after", after) << table << after;
        }
    }
    void sigtermWhileTheNotesAreBuiltEndsTheProgram()
    {
        QFETCH(QByteArray, notes);
        QFETCH(int, after);
        TestFolders folders;
        QVERIFY(writeRecordFile(folders, "INSERT INTO zoka_restolo (hours, running_minutes, isEnabled, template_sound) "
                                         "VALUES (5, 7, 'True', 'Hero')"));
        // Launched before, last checked long ago: the launch checks.
        writeTextFile(folders.preferencesFile(),
                      R"({"first_run": false, "mainWindow": false, "SecondLaunchFlag": "true",
                          "automaticallyChecksForUpdates": "true", "SUScheduledCheckInterval": 86400,
                          "SULastCheckTime": {"$date": "2020-01-01T00:00:00.000Z"}})");
        LocalWebServer server;
        server.route(kFeedPath, LocalWebServer::page(feedXml({FeedItem{QStringLiteral("99.0"), QStringLiteral("https://127.0.0.1:1/a.deb"),
                                                                       QStringLiteral("100"), QString(),
                                                                       "<releaseNotesLink>" + server.url(QStringLiteral("/notes"))
                                                                           + "</releaseNotesLink>"}})));
        server.route(QStringLiteral("/notes"), LocalWebServer::page(notes, 200, "text/html"));
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folders.configHome());
        env.insert(QStringLiteral("XDG_DATA_HOME"), folders.dataHome());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folders.runtimeDir());
        env.insert(QStringLiteral("RESTOLO_UPDATE_HOST"), server.base());
        program.setProcessEnvironment(env);
        program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zoka-restolo"), {});
        QVERIFY(program.waitForStarted(int(kAtOnceMs)));
        QTRY_VERIFY_WITH_TIMEOUT(server.requests.contains(QStringLiteral("/notes")) || program.state() != QProcess::Running,
                                 kExchangeWaitMs);
        QCOMPARE(program.state(), QProcess::Running);
        QTest::qWait(after);
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(program.processId()), SIGTERM);
        const bool ended = program.waitForFinished(int(withRoom(1000)));
        const qint64 took = clock.elapsed();
        if (!ended) {
            program.kill();
            program.waitForFinished(int(kAtOnceMs));
        }
        QVERIFY2(ended, "SIGTERM did not end the program");
        qInfo("SIGTERM to end: %lld ms", took);
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        SqliteDb db;
        QVERIFY(db.open(folders.recordFile(), false));
        auto query = db.select("SELECT hours, running_minutes, isEnabled, template_sound FROM zoka_restolo");
        QVERIFY(query && query->next());
        QCOMPARE(QStringList({query->text(0), query->text(1), query->text(2), query->text(3)}).join(QLatin1Char('|')),
                 QStringLiteral("5|7|False|Hero"));
    }

    // A host name that cannot resolve (longer in all than a name may be: the resolver refuses it
    // without asking any name server) ends in the network error with the code and text of an
    // unresolved host.
    void anInstallerHostThatDoesNotResolve()
    {
        MessageLog log;
        const QString label(63, QLatin1Char('a'));
        const QString host = label + '.' + label + '.' + label + '.' + QString(58, QLatin1Char('a')) + ".invalid";
        QPointer<UpdateWindow> window = offer("https://" + host + "/restolo.deb", 200);
        QTest::mouseClick(window->InstallButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(log.texts.size(), 1, 20000);
        QVERIFY2(log.texts.first().startsWith("Download failed with a network error: "), qPrintable(log.texts.first()));
        QVERIFY2(log.texts.first().endsWith("\n\n103: Unable to resolve the address that was specified."),
                 qPrintable(log.texts.first()));
        QCOMPARE(UpdaterEngine::LastUpdateVersion(), QString());
        flushDeferredDeletes();
        QVERIFY(!window);
    }

    // An installer announced longer than the feed said is cut off before any of it comes: not a byte
    // reaches the window, and the length message follows.
    void anInstallerAnnouncedLongerIsRefusedBeforeAnyOfItComes()
    {
        LocalWebServer server;
        server.route("/restolo.deb", LocalWebServer::page(installer(1000), 200, "application/octet-stream"));
        MessageLog log;
        UpdateWindow* window = offer(server.url("/restolo.deb"), 100);
        qint64 delivered = 0;
        connect(window->sock, &HTTPSocket::DataReceived, this, [&](int, const QByteArray& data) { delivered += data.size(); });
        QTest::mouseClick(window->InstallButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(log.texts.size(), 1, 10000);
        QCOMPARE(log.texts.first(), kFailedLength);
        QCOMPARE(delivered, qint64(0));
        QCOMPARE(server.requests, QStringList{"/restolo.deb"});
        QVERIFY(filesIn(m_fixture->tmpPath()).isEmpty());
    }

private:
    std::unique_ptr<UpdateFixture> m_fixture;

    void textsKeepTheirEnglishDefaults()
    {
        const QString available = UpdateWindow::kXIsAvailable();
        QCOMPARE(available.size(), 70);
        QCOMPARE(available.toUtf8().size(), 72);
        QVERIFY(available.contains(QStringLiteral("available\u2014you")));
        QVERIFY(UpdateWindow::kFailedToWriteUpdater().endsWith(QStringLiteral("installed. ")));
        QCOMPARE(UpdateWindow::kCancel(), QStringLiteral("Cancel"));
        QCOMPARE(UpdateWindow::kNetworkError(), QStringLiteral("Download failed with a network error: %"));
    }

    void translationsReplaceTheTexts()
    {
        // A translation keyed by table and constant replaces the default; the rest keep theirs.
        {
            OneTranslation german("UpdateWindow", "kCancel", QStringLiteral("Abbrechen"));
            QCOMPARE(UpdateWindow::kCancel(), QStringLiteral("Abbrechen"));
            QCOMPARE(UpdateWindow::kInstallUpdate(), QStringLiteral("Install Update"));
        }
        QCOMPARE(UpdateWindow::kCancel(), QStringLiteral("Cancel"));
    }
};

// Started as xdg-open (see theOpenerStartsCleanOrSaysWhy): appends how it was started to the file named
// by OPENER_RECORD, in one write, and ends.
int recordOpenerStart(int argc, char** argv)
{
    QByteArray text = readFileBytes(QStringLiteral("/proc/self/status"));
    const QList<QByteArray> stat = readFileBytes(QStringLiteral("/proc/self/stat")).split(')').value(1).split(' ');
    // After the name: state, parent, process group, session.
    text += "Session:\t" + stat.value(4) + '\n';
    text += "argument:\t" + QByteArray(argc > 1 ? argv[1] : "") + "\nend\n";
    const int fd = ::open(qgetenv("OPENER_RECORD").constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const bool written = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size();
    return written && ::close(fd) == 0 ? 0 : 1;
}

int main(int argc, char* argv[])
{
    if (QByteArrayView(argv[0]).endsWith("/xdg-open"))
        return recordOpenerStart(argc, argv);
    QApplication application(argc, argv);
    application.setAttribute(Qt::AA_Use96Dpi, true);
    UpdateWindowTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_updatewindow.moc"

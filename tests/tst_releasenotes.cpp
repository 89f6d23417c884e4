// The update window's release notes when a paragraph or a word never ends: a whole 1 MiB page with
// no line break, as plain text and as HTML, goes into the view while the event loop keeps turning
// (no step over the bound), and all of its text is there in the end, words uncut. Characters that
// cannot be shown are dropped, and slices never split a tag or a character. The notes are read for
// themselves alone: nothing they name is opened, and their pictures keep within a budget.
// The lying decoder below is a plugin of this program alone.
#define QT_STATICPLUGIN
#include "platform/HTTPSocket.h"
#include "support/NoteShapes.h"
#include "support/HeapInUse.h"
#include "support/LocalWebServer.h"
#include "support/PictureBytes.h"
#include "support/StepProbe.h"
#include "support/UpdateFixture.h"
#include "update/NotePictures.h"
#include "update/NotesAnswer.h"
#include "update/NotesMarkup.h"
#include "update/ReleaseNotesView.h"
#include "update/UpdateWindow.h"
#include "core/UpdaterEngine.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QBuffer>
#include <QImageIOPlugin>
#include <QImageReader>
#include <QClipboard>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTextList>
#include <QTextTable>
#include <QToolTip>
#include <QImageWriter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtEndian>
#include <QtTest>
#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kMiB = 1024 * 1024;
// What the whole release notes may take of the program's memory, pictures included.
constexpr qint64 kNotesMemory = 32 * kMiB;

// Ordinary words, one after the other, up to the size.
QByteArray paragraph(int size)
{
    static const QList<QByteArray> words = {"the", "countdown", "keeps", "its", "time", "when", "computer",
                                            "wakes", "from", "sleep,", "and", "timer", "window", "shows"};
    QByteArray text;
    text.reserve(size);
    for (int i = 0; text.size() < size; ++i)
        text += words.at(i % words.size()) + ' ';
    text.truncate(size);
    return text;
}

// What the view shows of the notes: its text without the line that says the rest is not shown.
QString notesShown(const QTextBrowser* view)
{
    QString text = view->toPlainText();
    const QString cut = u'\n' + UpdateWindow::kNotesCut();
    if (text.endsWith(cut))
        text.chop(cut.size());
    return text;
}

QString withoutSpaces(QString text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.remove(space);
}

// The picture as a data: address of a PNG.
QString dataAddress(const QImage& picture)
{
    return "data:image/png;base64," + QString::fromLatin1(encoded(picture, "png").toBase64());
}

// The PNG with a zTXt chunk of this much text right after its header: a few KB that the decoder inflates.
QByteArray withTextChunk(QByteArray png, qsizetype text)
{
    // zTXt holds a zlib stream; qCompress puts the length in front of one.
    const QByteArray data = QByteArray("Comment\0\0", 9) + qCompress(QByteArray(text, 'a'), 9).mid(4);
    return png.insert(8 + 25, pngChunk("zTXt", data));
}

// A named pipe with a writer waiting on it: the writer's open returns only once something opens the
// pipe to read. Should that be anyone but this pipe's own end, the test stops there, as whoever
// opened it may be stuck on what comes next (/dev/zero, for ever).
class WaitingPipe {
public:
    explicit WaitingPipe(const QString& path)
        : m_path(QFile::encodeName(path))
    {
        if (::mkfifo(m_path.constData(), 0600) != 0)
            qFatal("cannot make the named pipe %s", m_path.constData());
        m_writer = std::thread([this] {
            const int fd = ::open(m_path.constData(), O_WRONLY | O_CLOEXEC);
            if (!m_ending)
                qFatal("the release notes opened the named pipe %s", m_path.constData());
            if (fd >= 0)
                ::close(fd);
        });
    }
    ~WaitingPipe()
    {
        m_ending = true;
        // Opened to read without waiting: the writer gets through, and ends.
        const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_writer.join();
        if (fd >= 0)
            ::close(fd);
        ::unlink(m_path.constData());
    }
    WaitingPipe(const WaitingPipe&) = delete;
    WaitingPipe& operator=(const WaitingPipe&) = delete;

private:
    QByteArray m_path;
    std::atomic<bool> m_ending = false;
    std::thread m_writer;
};

// A decoder whose header lies: a "BMlie <width> <height>" picture says it is 1 x 1, and comes out in
// the size it names, allocated as Qt's decoders allocate, within the reader's limit.
class LyingDecoder : public QImageIOHandler {
public:
    bool canRead() const override { return device()->peek(5) == "BMlie"; }
    bool read(QImage* image) override
    {
        const QList<QByteArray> size = device()->readAll().mid(6).split(' ');
        if (!allocateImage(QSize(size.value(0).toInt(), size.value(1).toInt()), QImage::Format_RGB32, image))
            return false;
        image->fill(Qt::red);
        return true;
    }
    bool supportsOption(ImageOption option) const override { return option == Size; }
    QVariant option(ImageOption option) const override { return option == Size ? QVariant(QSize(1, 1)) : QVariant(); }
};

// What the view's layout takes at once, as the document holds it: the longest block whose lines wrap, the
// longest run of text in one with no blank (where a line may break) and the most changes of format in
// such a run, the longest line of pre, the most text in one table, and the blocks, lines and changes of
// format in all.
struct LaidOutAtOnce {
    qsizetype block = 0;
    qsizetype word = 0;
    qsizetype wordFormats = 0;
    qsizetype line = 0;
    qsizetype table = 0;
    qsizetype lines = 0;
    qsizetype formats = 0;
};

LaidOutAtOnce laidOutAtOnce(const QTextDocument& document)
{
    LaidOutAtOnce most;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        most.lines += 1 + text.count(QChar::LineSeparator);
        if (block.blockFormat().nonBreakableLines()) {
            most.line = qMax(most.line, text.size());
            continue;
        }
        most.block = qMax(most.block, text.size());
        qsizetype word = 0;
        qsizetype formats = 0;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            ++most.formats;
            formats += word > 0;
            for (const QChar c : it.fragment().text()) {
                word = c.isSpace() ? 0 : word + 1;
                formats = word > 0 ? formats : 0;
                most.word = qMax(most.word, word);
                most.wordFormats = qMax(most.wordFormats, formats);
            }
        }
    }
    QList<QTextFrame*> frames = document.rootFrame()->childFrames();
    while (!frames.isEmpty()) {
        QTextFrame* frame = frames.takeLast();
        if (qobject_cast<QTextTable*>(frame))
            most.table = qMax<qsizetype>(most.table, frame->lastPosition() - frame->firstPosition());
        frames += frame->childFrames();
    }
    return most;
}

// Notes served from a local server that name (as @PIPE@) a named pipe with a writer waiting on it.
class PipeBeside {
public:
    explicit PipeBeside(QString notes)
        : m_pipe(m_dir.filePath(QStringLiteral("pipe.png")))
        , m_writer(m_pipe)
    {
        m_server.route(QStringLiteral("/notes"), LocalWebServer::page(notes.replace(QLatin1String("@PIPE@"), m_pipe).toUtf8(),
                                                                      200, "text/html"));
    }
    QString address() const { return m_server.url(QStringLiteral("/notes")); }

private:
    QTemporaryDir m_dir;
    QString m_pipe;
    WaitingPipe m_writer;
    LocalWebServer m_server{LocalWebServer::Https};
};
} // namespace

// Asked first for BMP pictures, it takes those that start so.
class LyingPictures : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "support/LyingPictures.json")
public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override
    {
        return format == "bmp" && device && device->peek(5) == "BMlie" ? CanRead : Capabilities();
    }
    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override
    {
        auto* decoder = new LyingDecoder;
        decoder->setDevice(device);
        decoder->setFormat(format);
        return decoder;
    }
};
Q_IMPORT_PLUGIN(LyingPictures)

class ReleaseNotesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { m_fixture = std::make_unique<UpdateFixture>(); }
    void cleanup()
    {
        m_fixture.reset();
        // No build of notes outlives its case: the next starts clean, and none runs as the test ends.
        QTRY_COMPARE_WITH_TIMEOUT(ReleaseNotesView::buildsRunning(), 0, kExchangeWaitMs);
    }

    void notesWithoutALineBreakKeepTheWindowAnswering_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("text"); // what the view is to show, blanks aside
        const QByteArray head = "<html><body><p>";
        const QByteArray tail = "</p></body></html>";
        const QByteArray word(kMiB, 'w');
        QTest::newRow("one word, plain text") << word << QByteArray("text/plain") << word;
        const QByteArray htmlWord(kMiB - head.size() - tail.size(), 'w');
        QTest::newRow("one word, HTML") << head + htmlWord + tail << QByteArray("text/html") << htmlWord;
        const QByteArray words = paragraph(kMiB);
        QTest::newRow("one paragraph, plain text") << words << QByteArray("text/plain") << words;
        const QByteArray htmlWords = paragraph(kMiB - head.size() - tail.size());
        QTest::newRow("one paragraph, HTML") << head + htmlWords + tail << QByteArray("text/html") << htmlWords;
    }
    void notesWithoutALineBreakKeepTheWindowAnswering()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, text);
        QCOMPARE(body.size(), kMiB);
        LocalWebServer server(LocalWebServer::Https);
        server.route(QStringLiteral("/notes"), LocalWebServer::page(body, 200, type + "; charset=utf-8"));
        UpdaterEngine::setLastUpdateVersion(QStringLiteral("1.1"));
        UpdateWindow* window = UpdateWindow::instance();
        // The window is built and shown first: only the notes are watched.
        window->Init(QStringLiteral("1.1"), QString(), QStringLiteral("https://127.0.0.1:1/a.deb"), 10, QString(),
                     QStringLiteral("ZOKA Restolo"));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Made before the probe: taking the blanks out of a mebibyte of words is the test's own work,
        // seconds in the sanitizer build, and no step of the window's.
        const QString expected = withoutSpaces(QString::fromLatin1(text));
        StepProbe probe;
        window->Init(QStringLiteral("1.1"), server.url(QStringLiteral("/notes")), QStringLiteral("https://127.0.0.1:1/a.deb"),
                     10, QString(), QStringLiteral("ZOKA Restolo"));
        QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() == 1 && !window->notesPending(), kExchangeWaitMs);
        waitForLayout(window->web);
        const double longest = probe.longestMs();
        // The notes up to their bound in characters: what fits is shown, from the start.
        const QString shown = withoutSpaces(notesShown(window->web));
        QVERIFY(expected.startsWith(shown));
        QVERIFY2(shown.size() >= qMin(expected.size(), NotesMarkup::kBounds.characters / 2),
                 qPrintable(QStringLiteral("%1 characters shown").arg(shown.size())));
        // Breaks go between words where there are any: no word is cut but the last.
        static const QRegularExpression space(QStringLiteral("\\s+"));
        if (text.contains(' ')) {
            const QStringList words = notesShown(window->web).split(space, Qt::SkipEmptyParts);
            const QStringList sent = QString::fromLatin1(text).split(space, Qt::SkipEmptyParts);
            QVERIFY(words.size() > 1);
            for (qsizetype i = 0; i + 1 < words.size(); ++i)
                QCOMPARE(words.at(i), sent.at(i));
        }
        qInfo("longest step %.1f ms", longest);
        // No paragraph grows with the notes: laying out one that did would take seconds a step.
        int longestParagraph = 0;
        const QTextDocument* document = window->web->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            longestParagraph = qMax(longestParagraph, block.length());
        QVERIFY2(longestParagraph <= 16 * 1024, qPrintable(QStringLiteral("a paragraph of %1").arg(longestParagraph)));
        QVERIFY2(longest < stepBoundMs(), qPrintable(QStringLiteral("a step of %1 ms").arg(longest)));
    }

    // Characters that cannot be shown go before layout: the view reads back as the notes without
    // them, also when they are a whole mebibyte, plain or packed small (the steps are the benchmark's).
    void controlCharactersAreDroppedBeforeLayout_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QString>("shown");
        const QByteArray controls = QByteArray("one") + '\0' + "two\x01\x1bthree\tfour\nfive\x7fsix\xc2\x85seven";
        QTest::newRow("controls, plain text") << controls << QByteArray("text/plain") << QByteArray()
                                              << "onetwothree\tfour\nfivesixseven";
        QTest::newRow("controls, HTML") << "<html><body><p>" + controls + "</p></body></html>" << QByteArray("text/html")
                                        << QByteArray() << "onetwothree four fivesixseven";
        QTest::newRow("controls named by references, HTML")
            << QByteArray("<p>one&#0;two&#x1B;&#x1b;three&#00000001;four&amp;five</p>") << QByteArray("text/html")
            << QByteArray() << "one\uFFFDtwothreefour&five"; // a reference to 0 reads as a browser shows it
        const QByteArray nul(kMiB - 8, '\0');
        QTest::newRow("1 MiB of NUL bytes, plain text") << "start" + nul + "end" << QByteArray("text/plain")
                                                        << QByteArray() << "startend";
        // 16 MiB of zeros in a few kilobytes: what comes up to the bound is zeros, and goes.
        QTest::newRow("NUL bytes packed small") << qCompress("start" + QByteArray(16 * kMiB, '\0') + "end").mid(4)
                                                << QByteArray("text/plain") << QByteArray("deflate")
                                                << "start\n" + UpdateWindow::kNotesCut();
    }
    void controlCharactersAreDroppedBeforeLayout()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, encoding);
        QFETCH(QString, shown);
        LocalWebServer server(LocalWebServer::Https);
        LocalWebServer::Response response = LocalWebServer::page(body, 200, type + "; charset=utf-8");
        if (!encoding.isEmpty())
            response.headers.append({"Content-Encoding", encoding});
        server.route(QStringLiteral("/notes"), response);
        UpdateWindow* window = showOffer(server.url(QStringLiteral("/notes")));
        HTTPSocket* socket = window->notesSocket();
        QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() == 1 && !socket->isBusy(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(window->web->toPlainText(), shown, 10000);
        QTest::qWait(100);
        QCOMPARE(window->web->toPlainText(), shown);
    }

    // Notes that go in a slice per step are cut where nothing breaks: never inside a tag, whose name
    // and attributes would show as text, and never between the halves of a character beyond the
    // first plane. Here the first slice would end inside the tag, or after a first half.
    void slicesNeverSplitATagOrACharacter_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("html");
        QTest::addColumn<QString>("shown"); // blanks aside
        const QString padding = QStringLiteral("<p>More of what is new.</p>\n").repeated(600);
        const QString paddingText = QStringLiteral("Moreofwhatisnew.").repeated(600);
        // The first slice ends at its last blank in its second half: here the one inside the tag, just
        // before the slice's end, with the tag's end beyond it.
        for (int tag : {8177, 8183, 8189}) {
            const QString head = "<p>" + QString(4090, QLatin1Char('w')) + " ";
            const QString word(tag - head.size(), QLatin1Char('v'));
            QTest::addRow("a tag across the slice's end at %d", tag)
                << head + word + "<b title=\"attr\">B</b> tail</p>\n" + padding << true
                << QString(4090, QLatin1Char('w')) + word + "Btail" + paddingText;
        }
        // A word of characters beyond the first plane, each two halves, after an odd or even start:
        // a word that long is cut at its bound, wherever that falls.
        const QString face = QString::fromUtf8("\xf0\x9f\x98\x80");
        for (int start : {0, 1, 2, 3}) {
            const QString word = QString(start, QLatin1Char('a')) + face.repeated(6000);
            QTest::addRow("plain, a word of faces after %d", start) << word + "\n" + QString(20000, QLatin1Char('z')) << false
                                                                    << word + QString(20000, QLatin1Char('z'));
            QTest::addRow("HTML, a word of faces after %d", start) << "<p>" + word + "</p>\n" + padding << true
                                                                   << word + paddingText;
        }
    }
    void slicesNeverSplitATagOrACharacter()
    {
        QFETCH(QString, body);
        QFETCH(bool, html);
        QFETCH(QString, shown);
        QVERIFY(body.size() > 16 * 1024);
        LocalWebServer server(LocalWebServer::Https);
        server.route(QStringLiteral("/notes"), LocalWebServer::page(body.toUtf8(), 200,
                                                                    html ? "text/html; charset=utf-8" : "text/plain; charset=utf-8"));
        UpdateWindow* window = showOffer(server.url(QStringLiteral("/notes")));
        QTRY_COMPARE_WITH_TIMEOUT(withoutSpaces(window->web->toPlainText()).size(), shown.size(), 20000);
        const QString text = window->web->toPlainText();
        QCOMPARE(withoutSpaces(text), shown);
        // Every first half is followed by its second, with nothing between.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i).isHighSurrogate())
                QVERIFY2(i + 1 < text.size() && text.at(i + 1).isLowSurrogate(), qPrintable(QString::number(i)));
            else if (text.at(i).isLowSurrogate())
                QVERIFY2(i > 0 && text.at(i - 1).isHighSurrogate(), qPrintable(QString::number(i)));
        }
    }

    // The notes are read for their own text and pictures alone: no name they give is opened, whatever
    // it is (a picture, a style sheet, a background; absolute, relative, file:, http:, or a picture of
    // their own whose format names files). Each row names a named pipe with a writer waiting on it, which
    // gets through only if something opens the pipe: that ends the test there. /dev/zero and
    // /dev/urandom come after the pipe, as a view that opened them would never come back.
    void notesOpenNothingTheyName_data()
    {
        QTest::addColumn<QString>("notes"); // @PIPE@: the pipe's path; @DIR@: the working folder
        QTest::addColumn<QString>("pipe");  // the pipe, in the working folder
        const QString pipe = QStringLiteral("pipe.png");
        QTest::newRow("picture, absolute path") << QStringLiteral("<img src=\"@DIR@/pipe.png\">") << pipe;
        QTest::newRow("picture, relative path") << QStringLiteral("<img src=\"pipe.png\">") << pipe;
        QTest::newRow("picture, file: address") << QStringLiteral("<img src=\"file://@DIR@/pipe.png\">") << pipe;
        QTest::newRow("picture, http: address") << QStringLiteral("<img src=\"http://127.0.0.1/pipe.png\">")
                                                << QStringLiteral("http:/127.0.0.1/pipe.png");
        QTest::newRow("picture, with width and height") << QStringLiteral("<img src=\"pipe.png\" width=\"20\" height=\"20\">")
                                                        << pipe;
        QTest::newRow("style sheet") << QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"pipe.png\"></link>") << pipe;
        QTest::newRow("background") << QStringLiteral("<table background=\"pipe.png\"><tr><td>cell</td></tr></table>") << pipe;
        QTest::newRow("background in a style") << QStringLiteral("<p style=\"background-image: url(pipe.png)\">p</p>") << pipe;
        const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                               "width=\"20\" height=\"20\"><image xlink:href=\"@DIR@/pipe.png\" width=\"20\" height=\"20\"/></svg>";
        QTest::newRow("SVG picture in data: naming a file")
            << "<img src=\"data:image/svg+xml;base64," + QString::fromLatin1(svg.toBase64()) + "\">" << pipe;
        QTest::newRow("then /dev/zero and /dev/urandom")
            << QStringLiteral("<img src=\"pipe.png\"><img src=\"/dev/zero\"><img src=\"/dev/urandom\">") << pipe;
    }
    void notesOpenNothingTheyName()
    {
        QFETCH(QString, notes);
        QFETCH(QString, pipe);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(pipe);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        WaitingPipe writer(path);
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const auto back = qScopeGuard([&before] { QDir::setCurrent(before); });
        notes.replace(QLatin1String("@DIR@"), dir.path());
        // The SVG's own text names the folder too.
        if (notes.contains(QLatin1String("base64,"))) {
            const qsizetype at = notes.indexOf(QLatin1String("base64,")) + 7;
            const qsizetype end = notes.indexOf(QLatin1Char('"'), at);
            const QByteArray svg = QByteArray::fromBase64(notes.mid(at, end - at).toLatin1()).replace("@DIR@", dir.path().toUtf8());
            notes.replace(at, end - at, QString::fromLatin1(svg.toBase64()));
        }
        LocalWebServer server(LocalWebServer::Https);
        server.route(QStringLiteral("/notes"), LocalWebServer::page(("<html><head></head><body><p>What is new.</p>" + notes
                                                                     + "<p>The end.</p></body></html>").toUtf8(),
                                                                    200, "text/html; charset=utf-8"));
        UpdateWindow* window = showOffer(server.url(QStringLiteral("/notes")));
        QTRY_VERIFY_WITH_TIMEOUT(window->web->toPlainText().contains(QLatin1String("The end.")), kExchangeWaitMs);
        // Laid out whole and painted: whatever the notes name has been asked for by now.
        QVERIFY(window->web->document()->size().height() > 0);
        QVERIFY(!window->web->grab().isNull());
        // Had the view opened the pipe, its writer would have ended the test.
    }

    // Pictures in data: addresses are decoded while they fit one budget for the whole notes, by their
    // size as their header gives it: picture bombs (3,500 x 3,500 at one bit, 2 KB each, 47 MiB each
    // once decoded) are never decoded, pictures that fit are shown until the budget is spent, and the
    // heap the notes take stays within the budget all the way.
    void picturesStayWithinTheirBudget()
    {
        LocalWebServer server(LocalWebServer::Https);
        QByteArray notes = "<html><body><p>Pictures.</p>";
        for (int i = 0; i < 4; ++i) {
            QImage bomb(3500, 3500, QImage::Format_Mono);
            bomb.fill(0);
            bomb.setPixel(i, i, 1);
            notes += "<img src=\"" + dataAddress(bomb).toLatin1() + "\">";
        }
        // 1,000 x 1,000 in one colour, 3.8 MiB each on the screen: the budget holds two.
        QVERIFY(3 * qint64(1000 * 1000 * 4) > ReleaseNotesView::kPictureBudget);
        QVERIFY(2 * qint64(1000 * 1000 * 4) <= ReleaseNotesView::kPictureBudget);
        for (const QColor& colour : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
            QImage picture(1000, 1000, QImage::Format_Indexed8);
            picture.setColorTable({colour.rgb()});
            picture.fill(0);
            notes += "<p><img src=\"" + dataAddress(picture).toLatin1() + "\"></p>";
        }
        notes += "<p>The end.</p></body></html>";
        // Laid out whole, in one piece.
        QVERIFY(notes.size() <= 16 * 1024);
        server.route(QStringLiteral("/first"), LocalWebServer::page("<p>First notes.</p>", 200, "text/html"));
        server.route(QStringLiteral("/notes"), LocalWebServer::page(notes, 200, "text/html"));
        // A first offer, so that the heap before holds the window and a transfer's own costs.
        UpdateWindow* window = showOffer(server.url(QStringLiteral("/first")));
        QTRY_VERIFY_WITH_TIMEOUT(window->web->toPlainText().contains(QLatin1String("First")), kExchangeWaitMs);
        // At its highest on the way: a bomb decoded and dropped after would show here.
        HeapPeak heap;
        window->Init(QStringLiteral("1.1"), server.url(QStringLiteral("/notes")), QStringLiteral("https://127.0.0.1:1/a.deb"),
                     10, QString(), QStringLiteral("ZOKA Restolo"));
        QTRY_VERIFY_WITH_TIMEOUT(window->web->toPlainText().contains(QLatin1String("The end.")), kExchangeWaitMs);
        // Two pictures of 1,000 pixels one above the other, and a few lines of text: neither the third
        // picture nor a bomb (3,500 pixels high).
        const qreal height = window->web->document()->size().height();
        QVERIFY2(height >= 2000 && height < 2500, qPrintable(QStringLiteral("the notes are %1 pixels high").arg(height)));
        // The first picture is drawn where it stands.
        const QImage shown = window->web->viewport()->grab().toImage();
        QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() - 10), QColor(Qt::red));
        const qint64 grown = heap.growth();
        // The pictures, and a little for the notes' text and layout. They come from the reading process
        // as bytes and become pictures: both are held for a moment.
        QVERIFY2(grown < 2 * ReleaseNotesView::kPictureBudget + 4 * kMiB,
                 qPrintable(QStringLiteral("the heap grew by %1 MiB").arg(double(grown) / kMiB, 0, 'f', 1)));
        // The same notes again: they start with the whole budget, and show the same two pictures.
        window->Init(QStringLiteral("1.1"), server.url(QStringLiteral("/notes")), QStringLiteral("https://127.0.0.1:1/a.deb"),
                     10, QString(), QStringLiteral("ZOKA Restolo"));
        QTRY_VERIFY_WITH_TIMEOUT(window->web->toPlainText().contains(QLatin1String("The end.")), kExchangeWaitMs);
        QCOMPARE(window->web->document()->size().height(), height);
    }

    // A picture's text chunks are never kept, nor inflated: 7.5 MiB of text in a 7 KB PNG (what the
    // decoder inflates of one chunk at most; 44 MiB resident once kept) leaves the heap as it was at
    // its highest, and the picture is shown.
    void pictureTextIsNotKept()
    {
        const QByteArray png = withTextChunk(encoded(filled(40, 40, Qt::red), "png"), qsizetype(7.5 * kMiB));
        QVERIFY(png.size() < 8 * 1024);
        const QString notes = "<p><img src=\"data:image/png;base64," + QString::fromLatin1(png.toBase64()) + "\"></p>";
        LocalWebServer server(LocalWebServer::Https);
        server.route(QStringLiteral("/first"), LocalWebServer::page("<p>First notes.</p>", 200, "text/html"));
        server.route(QStringLiteral("/notes"), LocalWebServer::page(notes.toUtf8(), 200, "text/html"));
        UpdateWindow* window = showOffer(server.url(QStringLiteral("/first")));
        QTRY_VERIFY_WITH_TIMEOUT(window->web->toPlainText().contains(QLatin1String("First")), kExchangeWaitMs);
        window->web->viewport()->grab();
        HeapPeak heap;
        showOffer(server.url(QStringLiteral("/notes")));
        QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() == 2 && !window->notesPending()
                                     && window->web->toPlainText() == QString(QChar::ObjectReplacementCharacter),
                                 kExchangeWaitMs);
        const QImage shown = window->web->viewport()->grab().toImage();
        const qint64 grown = heap.growth();
        QVERIFY2(grown < 4 * kMiB, qPrintable(QStringLiteral("the heap grew by %1 MiB").arg(double(grown) / kMiB, 0, 'f', 1)));
        int red = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                red += shown.pixelColor(x, y) == QColor(Qt::red);
        QCOMPARE(red, 40 * 40);
    }

    // What a picture costs beyond its pixels is bounded before it is decoded: text chunks are dropped,
    // a JPEG with more scans than an encoder writes is refused, and so is a picture whose parts run past
    // its end.
    void picturesAreDecodedWithinEveryCost_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<bool>("shown");
        const QByteArray png = encoded(filled(40, 40, Qt::red), "png");
        QTest::newRow("PNG") << png << true;
        QTest::newRow("PNG, a text chunk") << withTextChunk(png, 1000) << true;
        QTest::newRow("PNG, its last chunk cut") << png.chopped(6) << false;
        QTest::newRow("PNG, a chunk past the end") << png.first(8 + 25) + pngChunk("IDAT", QByteArray(1000, 0)).first(100) << false;
        const QByteArray progressive = encoded(filled(256, 256, Qt::red), "jpeg", true);
        QTest::newRow("JPEG, progressive, as written") << progressive << true;
        QTest::newRow("JPEG, progressive, 8 scans a component") << withScans(progressive, 24) << true;
        QTest::newRow("JPEG, progressive, 200 scans") << withScans(progressive, 200) << false;
        QTest::newRow("JPEG, progressive, 25 scans") << withScans(progressive, 25) << false;
        const QByteArray sequential = encoded(filled(256, 256, Qt::red), "jpeg");
        QTest::newRow("JPEG, sequential") << sequential << true;
        QTest::newRow("JPEG, sequential, its scan twice") << withScans(sequential, 2) << false;
        QTest::newRow("JPEG, a segment past the end") << sequential.first(30) << false;
        // Should a decoder make more than its header promised, it may not allocate past the promise (to
        // the next MiB), and what comes out larger is charged what it takes.
        QTest::newRow("header that lies, past the allocation limit") << QByteArray("BMlie 1000 1000") << false;
        QTest::newRow("header that lies, within the allocation limit") << QByteArray("BMlie 500 500") << true;
    }
    void picturesAreDecodedWithinEveryCost()
    {
        QFETCH(QByteArray, picture);
        QFETCH(bool, shown);
        qint64 left = NotePictures::kBudget;
        const QImage decoded = NotePictures::decode(picture, left);
        QCOMPARE(!decoded.isNull(), shown);
        // Charged, shown or not.
        QVERIFY(left < NotePictures::kBudget);
        if (shown) {
            QVERIFY(decoded.textKeys().isEmpty());
            QVERIFY(qAbs(decoded.pixelColor(10, 10).red() - 255) < 8);
            // What it takes, whatever its header said.
            QVERIFY(NotePictures::kBudget - left >= decoded.sizeInBytes());
        }
        // The limit of the program's other pictures is as it was.
        QCOMPARE(QImageReader::allocationLimit(), m_allocationLimit);
        QVERIFY(!QImage::fromData(encoded(filled(2000, 2000, Qt::red), "png"), "png").isNull());
    }

    // Every attempt is charged, a failed one too: a hundred pictures of 1,448 x 1,448 (just within the
    // budget) whose data the decoder fails on are decoded once, and after them nothing is.
    void failedPicturesAreCharged()
    {
        QByteArray broken = encoded(filled(1448, 1448, Qt::red), "png");
        // The zlib header of its data.
        broken[broken.indexOf("IDAT") + 4] = '\0';
        QVERIFY(QImage::fromData(broken, "png").isNull());
        QVERIFY(qint64(1448) * 1448 * 4 <= NotePictures::kBudget);
        qint64 left = NotePictures::kBudget;
        int decodes = 0;
        for (int i = 0; i < 100; ++i) {
            const qint64 before = left;
            QVERIFY(NotePictures::decode(broken, left).isNull());
            // Charged what a decode was allowed.
            if (before - left >= qint64(1448) * 1448 * 4)
                ++decodes;
        }
        QCOMPARE(decodes, 1);
        QCOMPARE(left, 0);
        QVERIFY(NotePictures::decode(encoded(filled(4, 4, Qt::red), "png"), left).isNull());
    }

    // What a reader reads of the notes (the view's text, and its text on the accessibility bus), as a
    // browser reads the same HTML: references 128 to 159 as their Windows-1252 characters, and what
    // names a character the view cannot show (a control character, one of Windows-1252's five holes)
    // without it, however it is written; what is no reference stays as text, and so does the text after
    // a bad one. Elements outside the allow-list leave their text alone, or nothing where they hold
    // none for a reader.
    void notesReadAsTheirText_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("shown");
        const auto p = [](const char* text) { return "<html><body><p>" + QString::fromUtf8(text) + "</p></body></html>"; };
        const QString replacement(QChar::ReplacementCharacter);
        QTest::newRow("Windows-1252, as older tools write")
            << p("Don&#146;t miss it &#150; version 2&#133; for &#128;5")
            << QString::fromUtf8("Don\u2019t miss it \u2013 version 2\u2026 for \u20ac5");
        QTest::newRow("Windows-1252, in hex") << p("&#x93;quoted&#X94;") << QString::fromUtf8("\u201cquoted\u201d");
        // &#+27; and &#X+1b; are no references; &#x0x1B; is a reference to 0 (shown as the replacement
        // character) and text after it.
        QTest::newRow("controls, however written")
            << p("a&#X1B;b&#x1b;c&#27;d&#+27;e&#x0x1B;f&#X+1b;g&#0000027;h&#127;i")
            << "abcd&#+27;e" + replacement + "x1B;f&#X+1b;ghi";
        QTest::newRow("the five Windows-1252 leaves undefined") << p("a&#129;&#141;&#143;&#144;&#157;b") << QStringLiteral("ab");
        QTest::newRow("none made where one was dropped")
            << p("a&&#0;#0;b&&&#x1b;#x1b;#27;c") << "a&" + replacement + "#0;b&&#x1b;#27;c";
        QTest::newRow("the rest kept") << p("&#65;&#x42; &amp;#0; &#8364; &#0x1b;")
                                       << QString::fromUtf8("AB &#0; \u20ac ") + replacement + "x1b;";
        QTest::newRow("above the last plane") << p("a&#xA16C00;b&#xA10000;c") << "a" + replacement + "b" + replacement + "c";
        QTest::newRow("past 32 bits") << p("a&#4294967323;b&#x10000001b;c") << QStringLiteral("abc");
        QTest::newRow("notes ending in a reference with no ;")
            << QStringLiteral("<p>one</p><p>two&#x1b") << QStringLiteral("one\ntwo");
        QTest::newRow("a reference with no ; before text") << p("one&#x1b two&#27three") << QStringLiteral("one twothree");
        QTest::newRow("a raw C1 control") << p("a\u009fb\u0085c") << QStringLiteral("abc");
        QTest::newRow("a signed hex number") << p("a&#x+0001b;b") << QStringLiteral("a&#x+0001b;b");
        QTest::newRow("a blank after &#") << p("a&# 27;b") << QStringLiteral("a&# 27;b");
        QTest::newRow("scripts, styles and the head hold no text")
            << QStringLiteral("<html><head><title>Title</title><style>p { color: red }</style></head><body>"
                              "<script>document.write('x')</script><p>text</p><noscript>n</noscript>"
                              "<template>t</template><svg><text>s</text></svg><math><mi>m</mi></math>"
                              "<iframe>f</iframe><object>o</object></body></html>")
            << QStringLiteral("text");
        QTest::newRow("other elements keep their text")
            << p("a <blink>b</blink> <x-custom>c</x-custom> <span style=\"display:none\">d</span> <font>e</font>")
            << QStringLiteral("a b c d e");
        QTest::newRow("honest notes")
            << QStringLiteral("<h2>What&#146;s new</h2>\n<ul>\n <li>One</li>\n <li><b>Two</b></li>\n</ul>\n"
                              "<ol><li>First</li></ol>\n<p><a href=\"https://example.com/x\">link</a> <em>it</em> "
                              "<u>u</u> <code>c</code><br>next line</p><pre>a\n  b</pre>"
                              "<table><tr><th>h</th><td>d</td></tr></table>")
            << QString::fromUtf8("What\u2019s new\nOne\nTwo\nFirst\nlink it u c\nnext line\na\n  b\nh\nd\n");
    }
    void notesReadAsTheirText()
    {
        QFETCH(QString, notes);
        QFETCH(QString, shown);
        LocalWebServer server(LocalWebServer::Https);
        server.route(QStringLiteral("/notes"), LocalWebServer::page(notes.toUtf8(), 200, "text/html; charset=utf-8"));
        UpdateWindow* window = showOffer(server.url(QStringLiteral("/notes")));
        // Small notes go in at once.
        QTRY_VERIFY_WITH_TIMEOUT(!window->web->document()->isEmpty(), kExchangeWaitMs);
        QCOMPARE(window->web->toPlainText(), shown);
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(window->web);
        QVERIFY(reader && reader->textInterface());
        // The same, but for the document's own marks of line, paragraph and table ends.
        QString read = reader->textInterface()->text(0, reader->textInterface()->characterCount());
        for (const char16_t mark : {u'\u2028', u'\u2029', u'\ufdd0', u'\ufdd1'})
            read.replace(QChar(mark), QLatin1Char('\n'));
        QCOMPARE(read, window->web->toPlainText());
    }

    // Notes past the reader's bounds (the parser's memory, its time) show their start, or their text; notes
    // that show nothing at all (a mebibyte of nested <div>, which the parser would take minutes over) say
    // so in one sentence. The window keeps answering all the while. Before, each view stayed empty.
    void notesPastTheReadersBoundsNeverLeaveTheViewEmpty_data()
    {
        QTest::addColumn<QByteArray>("notes");
        QTest::addColumn<QStringList>("lines"); // the starts of the first lines shown
        const QByteArray start = "<p>Notes start</p>";
        QTest::newRow("60,000 paragraphs") << start + QByteArray("<p>x").repeated(60000)
                                           << QStringList{"Notes start", "x", "x"};
        QTest::newRow("100,000 <b> before 700 KiB of text")
            << start + QByteArray("<b>").repeated(100000) + paragraph(700 * 1024)
            << QStringList{"Notes start", "the countdown keeps"};
        QTest::newRow("a mebibyte of nested <div>") << QByteArray("<div>").repeated(kMiB / 5)
                                                    << QStringList{"These release notes cannot be shown."};
        QTest::newRow("notes of nothing to read") << QByteArray("<p></p><hr><script>x</script>")
                                                  << QStringList{"These release notes cannot be shown."};
    }
    void notesPastTheReadersBoundsNeverLeaveTheViewEmpty()
    {
        QFETCH(QByteArray, notes);
        QFETCH(QStringList, lines);
        LocalWebServer server(LocalWebServer::Https);
        server.route(QStringLiteral("/notes"), LocalWebServer::page(notes, 200, "text/html"));
        UpdateWindow* window = showOffer(QString());
        StepProbe probe;
        showOffer(server.url(QStringLiteral("/notes")));
        QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() == 1 && !window->notesPending(), kExchangeWaitMs);
        const QStringList shown = window->web->toPlainText().split(u'\n');
        QVERIFY2(shown.size() >= lines.size(), qPrintable(shown.join(u'|').left(200)));
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(shown.at(i).startsWith(lines.at(i)), qPrintable(shown.at(i).left(80)));
        const double longest = probe.longestMs();
        QVERIFY2(longest < stepBoundMs(), qPrintable(QStringLiteral("a step of %1 ms").arg(longest)));
    }

    // What the view's layout cannot break (a word, a line of pre, a run of emphasis with no blank, a long
    // paragraph, line breaks, marks on one character) is broken before it reaches the view, in every
    // block it may stand in: the view lays out a block (a table: all of it) at once, a word longer than its
    // line again for every line, a line of pre whole wherever it shows, in time that grows faster than
    // the text. So no block holds a long word or line, no table much text, and the blocks and lines stay
    // within their bound; the window keeps answering and shows the text from its start. Before, a word of
    // a million characters held the window for 6 to 10 s in an item, a cell or a heading.
    void whatTheLayoutCannotBreakIsBrokenEverywhere_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("text"); // what the view is to show of it, from the start, blanks aside
        struct Context {
            const char* name;
            QByteArray open;
            QByteArray close;
        };
        const QList<Context> contexts = {
            {"paragraph", "<p>", "</p>"},
            {"list item", "<ul><li>", "</li></ul>"},
            {"numbered item", "<ol><li>", "</li></ol>"},
            {"link in an item", "<ul><li><a href=\"https://example.com/\">", "</a></li></ul>"},
            {"cell", "<table><tr><td>", "</td></tr></table>"},
            {"heading cell", "<table><tr><th>", "</th></tr></table>"},
            {"heading", "<h2>", "</h2>"},
            {"term", "<dl><dt>", "</dt></dl>"},
            {"definition", "<dl><dd>", "</dd></dl>"},
            {"quote", "<blockquote>", "</blockquote>"},
            {"division", "<div>", "</div>"},
            {"pre", "<pre>", "</pre>"},
            {"past the depth bound", QByteArray("<div>").repeated(60), QByteArray("</div>").repeated(60)},
            {"plain text", "", ""},
        };
        struct Shape {
            const char* name;
            QByteArray html;
            QString text;  // its text in HTML
            QString plain; // as plain text
        };
        const QByteArray words = paragraph(300 * 1000);
        const QByteArray emphasis = QByteArray("<b>w</b><i>w</i>").repeated(20000);
        const QByteArray breaks = QByteArray("w<br>").repeated(100000);
        const QByteArray separators = QByteArray("w\u2029").repeated(100000);
        // Marks past 32 on one character go.
        const QString marked = "a" + QString(32, QChar(0x301));
        const QList<Shape> shapes = {
            {"a word", QByteArray(300 * 1000, 'w'), QString(300 * 1000, u'w'), QString(300 * 1000, u'w')},
            {"words", words, QString::fromLatin1(words), QString::fromLatin1(words)},
            {"emphasis with no blank", emphasis, QString(40000, u'w'), {}},
            {"line breaks", breaks, QString(100000, u'w'), {}},
            {"paragraph separators", separators, QString(100000, u'w'), QString(100000, u'w')},
            {"marks on one character", "a" + QByteArray("\u0301").repeated(20000), marked, marked},
        };
        for (const Context& context : contexts) {
            for (const Shape& shape : shapes) {
                const bool plain = context.open.isEmpty();
                // Plain text that starts with a tag is read as HTML.
                if (plain && shape.plain.isEmpty())
                    continue;
                QTest::addRow("%s, %s", shape.name, context.name)
                    << context.open + shape.html + context.close << QByteArray(plain ? "text/plain" : "text/html")
                    << (plain ? shape.plain : shape.text);
            }
        }
    }
    void whatTheLayoutCannotBreakIsBrokenEverywhere()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        QFETCH(QString, text);
        LocalWebServer server(LocalWebServer::Https);
        server.route(QStringLiteral("/notes"), LocalWebServer::page(body, 200, type + "; charset=utf-8"));
        UpdateWindow* window = showOffer(QString());
        const QString expected = withoutSpaces(text);
        StepProbe probe;
        showOffer(server.url(QStringLiteral("/notes")));
        QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() == 1 && !window->notesPending(), kExchangeWaitMs);
        waitForLayout(window->web);
        const double longest = probe.longestMs();
        qInfo("longest step %.1f ms", longest);
        const QString shown = withoutSpaces(notesShown(window->web));
        QVERIFY2(expected.startsWith(shown) && shown.size() >= qMin(expected.size(), 4096),
                 qPrintable(QStringLiteral("%1 characters shown: %2").arg(shown.size()).arg(shown.left(60))));
        const LaidOutAtOnce most = laidOutAtOnce(*window->web->document());
        QVERIFY2(most.block <= 16 * 1024, qPrintable(QStringLiteral("a block of %1 characters").arg(most.block)));
        QVERIFY2(most.word <= 2048, qPrintable(QStringLiteral("a word of %1 characters").arg(most.word)));
        // A change of format costs the view a few microseconds to lay out and draw, many times that inside a
        // word, which it lays out again for every line it fills.
        QVERIFY2(most.wordFormats <= 256, qPrintable(QStringLiteral("%1 changes of format in a word").arg(most.wordFormats)));
        QVERIFY2(most.formats <= 16000, qPrintable(QStringLiteral("%1 changes of format").arg(most.formats)));
        QVERIFY2(most.line <= 1024, qPrintable(QStringLiteral("a line of pre of %1 characters").arg(most.line)));
        QVERIFY2(most.table <= 32 * 1024, qPrintable(QStringLiteral("a table of %1 characters").arg(most.table)));
        QVERIFY2(most.lines <= NotesMarkup::kBounds.blocks + 8, qPrintable(QStringLiteral("%1 lines").arg(most.lines)));
        QVERIFY2(longest < stepBoundMs(), qPrintable(QStringLiteral("a step of %1 ms").arg(longest)));
    }

    // Long notes of every shape go to the view without holding the window: no step of its event loop
    // (in its own processor time) over the bound, from the offer until the notes are laid out whole.
    // Before, the document was built in the view a part at a time, each part laying out again what came
    // before: steps of seconds for a long list, of half a minute for a 64 x 64 table.
    void longNotesKeepEveryStepShort_data()
    {
        QTest::addColumn<QByteArray>("notes");
        QTest::addColumn<QString>("last"); // the text the notes end with
        const auto items = [](int count) {
            QByteArray list = "<ul>";
            for (int i = 0; i < count; ++i)
                list += "<li>Fixed issue number " + QByteArray::number(i) + " in the timer window</li>";
            return list + "</ul>";
        };
        QTest::newRow("200 list items") << items(200) << "Fixed issue number 199 in the timer window";
        QTest::newRow("5,000 list items") << items(5000) << "Fixed issue number 4999 in the timer window";
        QByteArray table = "<table>";
        for (int row = 0; row < 64; ++row)
            table += "<tr>" + QByteArray("<td>cell text here</td>").repeated(63) + "<td>cell " + QByteArray::number(row) + "</td></tr>";
        QTest::newRow("64 x 64 table") << table + "</table><p>After the table.</p>" << "After the table.";
        QByteArray links = "<p>";
        for (int i = 0; i < 1000; ++i)
            links += "<a href=\"https://example.com/" + QByteArray::number(i) + "\">link " + QByteArray::number(i) + "</a> ";
        QTest::newRow("1,000 links in a paragraph") << links + "</p><p>The end.</p>" << "The end.";
        QTest::newRow("1,500 bold and italic") << "<p>" + QByteArray("<b>b</b> <i>i</i> ").repeated(1500) + "</p><p>The end.</p>"
                                               << "The end.";
        // Past the bound on blocks: the notes end by saying so.
        QTest::newRow("45,000 paragraphs") << QByteArray("<p>x").repeated(45000) << UpdateWindow::kNotesCut();
    }
    void longNotesKeepEveryStepShort()
    {
        QFETCH(QByteArray, notes);
        QFETCH(QString, last);
        LocalWebServer server(LocalWebServer::Https);
        server.route(QStringLiteral("/notes"), LocalWebServer::page(notes, 200, "text/html; charset=utf-8"));
        UpdateWindow* window = showOffer(QString());
        StepProbe probe;
        showOffer(server.url(QStringLiteral("/notes")));
        QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() == 1 && !window->notesPending()
                                     && window->web->toPlainText().trimmed().endsWith(last),
                                 kExchangeWaitMs);
        waitForLayout(window->web);
        const double longest = probe.longestMs();
        qInfo("longest step %.1f ms", longest);
        QVERIFY2(longest < stepBoundMs(), qPrintable(QStringLiteral("a step of %1 ms").arg(longest)));
    }

    // Notes whose shape makes the view's layout dear, each between two paragraphs, through the window: the
    // view lays them out with no step over the bound, and notes past a bound end with our own line that says
    // so, escaped. What the layout costs (items of script and direction, marks, blocks, a table's cells) is
    // bounded, so the whole document lays out within one step's worth: the document holds no more than the
    // program's check lets through, no table past its blocks, and no flag is split. Before, 1 MB of
    // alternating scripts took 0.5 to 0.8 s a step, and the 16 x 64 table 0.3 to 0.5 s in one.
    void notesOfEveryShapeKeepTheLayoutShort_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("cut");
        addCostlyNoteShapes();
        QTest::newRow("11,000 ordered items") << orderedItems(11000) << true;
        QTest::newRow("two letters and 2,000 flags") << "<p>ab" + QStringLiteral("\U0001F1FA\U0001F1F8").repeated(2000).toUtf8()
                                                     << false;
        QTest::newRow("58,000 runs") << "<p>" + QByteArray("<i>x</i> ").repeated(58000) << true;
        QTest::newRow("58,000 elements") << QByteArray("<p>x</p>").repeated(58000) << true;
    }
    void notesOfEveryShapeKeepTheLayoutShort()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, cut);
        LocalWebServer server(LocalWebServer::Https);
        server.route(QStringLiteral("/notes"), LocalWebServer::page("<p>Notes start</p>" + body + "<p>end of notes</p>", 200,
                                                                    "text/html; charset=utf-8"));
        UpdateWindow* window = showOffer(QString());
        StepProbe probe;
        showOffer(server.url(QStringLiteral("/notes")));
        QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() == 1 && !window->notesPending(), kExchangeWaitMs);
        waitForLayout(window->web);
        // Dragged to the end: the view lays out all that is left in one step.
        window->web->verticalScrollBar()->setValue(window->web->verticalScrollBar()->maximum());
        const double longest = probe.longestMs();
        qInfo("longest step %.1f ms", longest);
        const QStringList lines = window->web->toPlainText().split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() > 1 && lines.first() == QLatin1String("Notes start"), qPrintable(lines.join(u'|').left(100)));
        QCOMPARE(lines.last(), cut ? UpdateWindow::kNotesCut() : QStringLiteral("end of notes"));
        const QTextDocument& document = *window->web->document();
        NotesAnswer::LayoutCost cost;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            QTextTable* table = QTextCursor(block).currentTable();
            cost.block(table);
            if (table && table->cellAt(block.position()).firstPosition() == block.position())
                cost.add(NotesAnswer::LayoutCost::kCell);
            const QList<uint> text = block.text().toUcs4();
            for (const uint c : text)
                cost.character(c);
            // A block never starts with the second half of a flag.
            QVERIFY(text.isEmpty() || text.constFirst() != 0x1f1f8);
            if (table)
                QVERIFY2(table->rows() * table->columns() <= NotesMarkup::kBounds.tableBlocks, "a table of many blocks");
        }
        QVERIFY2(cost.total() <= NotesAnswer::kMostLayoutCost, qPrintable(QString::number(cost.total())));
        QVERIFY2(longest < stepBoundMs(), qPrintable(QStringLiteral("a step of %1 ms").arg(longest)));
    }

    // The whole notes, their document laid out and their pictures included, stay within what the
    // window may take for them (the program's heap at its highest while they come and are laid out).
    // Before, 45,000 paragraphs took 47 MiB, and a picture was not counted with the text beside it.
    void theWholeNotesStayWithinTheirMemory_data()
    {
        QTest::addColumn<QByteArray>("notes");
        QTest::addColumn<QString>("last");
        QTest::newRow("45,000 paragraphs") << QByteArray("<p>x").repeated(45000) << UpdateWindow::kNotesCut();
        QByteArray items = "<ul>";
        for (int i = 0; i < 5000; ++i)
            items += "<li>Fixed issue number " + QByteArray::number(i) + " in the timer window</li>";
        QTest::newRow("5,000 list items") << items + "</ul>" << "Fixed issue number 4999 in the timer window";
        // A picture of 1,448 x 1,448 (the whole budget) beside 400 KB of text.
        const QByteArray picture = "<p><img src=\"" + dataAddress(filled(1448, 1448, Qt::red)).toLatin1() + "\"></p>";
        QTest::newRow("a picture beside 400 KB of text")
            << picture + paragraph(400 * 1024) + "<p>The end.</p>" << UpdateWindow::kNotesCut();
    }
    void theWholeNotesStayWithinTheirMemory()
    {
        QFETCH(QByteArray, notes);
        QFETCH(QString, last);
        LocalWebServer server(LocalWebServer::Https);
        server.route(QStringLiteral("/first"), LocalWebServer::page("<p>First notes.</p>", 200, "text/html"));
        server.route(QStringLiteral("/notes"), LocalWebServer::page(notes, 200, "text/html; charset=utf-8"));
        // A first offer, so that the heap before holds the window and a transfer's own costs.
        UpdateWindow* window = showOffer(server.url(QStringLiteral("/first")));
        QTRY_VERIFY_WITH_TIMEOUT(window->web->toPlainText().contains(QLatin1String("First")), kExchangeWaitMs);
        HeapPeak heap;
        showOffer(server.url(QStringLiteral("/notes")));
        QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() == 2 && !window->notesPending()
                                     && window->web->toPlainText().trimmed().endsWith(last),
                                 kExchangeWaitMs);
        waitForLayout(window->web);
        window->web->viewport()->grab();
        const qint64 grown = heap.growth();
        qInfo("the heap grew by %.1f MiB", double(grown) / kMiB);
        QVERIFY2(grown < kNotesMemory, qPrintable(QStringLiteral("the heap grew by %1 MiB").arg(double(grown) / kMiB, 0, 'f', 1)));
    }

    // Honest notes keep their shape: a heading, list items, a link to its address, emphasis, code.
    void honestNotesKeepTheirShape()
    {
        LocalWebServer server(LocalWebServer::Https);
        server.route(QStringLiteral("/notes"),
                     LocalWebServer::page("<h1>Version 2</h1><ul><li>One</li><li>Two</li></ul>"
                                          "<p><a href=\"/more\">More</a> <b>bold</b> <i>italic</i> <code>code</code></p>",
                                          200, "text/html"));
        UpdateWindow* window = showOffer(server.url(QStringLiteral("/notes")));
        QTRY_VERIFY_WITH_TIMEOUT(window->web->toPlainText().contains(QLatin1String("code")) && !window->notesPending(),
                                 kExchangeWaitMs);
        QTextDocument* document = window->web->document();
        const auto formatOf = [document](const QString& text) {
            QTextCursor cursor = document->find(text);
            return cursor.isNull() ? QTextCharFormat() : cursor.charFormat();
        };
        QCOMPARE(document->findBlock(document->find(QStringLiteral("Version 2")).position()).blockFormat().headingLevel(), 1);
        QTextList* list = document->findBlock(document->find(QStringLiteral("One")).position()).textList();
        QVERIFY(list);
        QCOMPARE(list->count(), 2);
        QVERIFY(formatOf(QStringLiteral("More")).isAnchor());
        QCOMPARE(formatOf(QStringLiteral("More")).anchorHref(), server.url(QStringLiteral("/more")));
        // In the view's link colour, underlined.
        QCOMPARE(formatOf(QStringLiteral("More")).foreground().color(), window->web->palette().color(QPalette::Link));
        QVERIFY(formatOf(QStringLiteral("More")).fontUnderline());
        QCOMPARE(formatOf(QStringLiteral("bold")).fontWeight(), int(QFont::Bold));
        QVERIFY(formatOf(QStringLiteral("italic")).fontItalic());
        QVERIFY(formatOf(QStringLiteral("code")).fontFixedPitch());
    }

    // A title on the notes shows no tool tip: one is rich text of its own, and its pictures load from
    // the disk (here the named pipe, which would end the test).
    void titlesShowNoToolTip()
    {
        PipeBeside notes(QStringLiteral("<p title=\"&lt;img src=&quot;@PIPE@&quot;&gt;Tip\">Hover here, and longer "
                                        "so that the mouse is on it.</p>"));
        UpdateWindow* window = showOffer(notes.address());
        QTRY_VERIFY_WITH_TIMEOUT(window->web->toPlainText().contains(QLatin1String("Hover")), kExchangeWaitMs);
        const QPoint on = window->web->cursorRect(window->web->document()->find(QStringLiteral("Hover"))).center();
        for (QWidget* target : {window->web->viewport(), static_cast<QWidget*>(window->web)}) {
            QHelpEvent help(QEvent::ToolTip, on, target->mapToGlobal(on));
            QApplication::sendEvent(target, &help);
        }
        QTest::qWait(100);
        QVERIFY2(QToolTip::text().isEmpty(), qPrintable(QToolTip::text()));
        // Had a tool tip loaded its picture, the pipe's writer would have ended the test.
    }

    // A selection of the notes (copied, or selected all, which on X11 is the PRIMARY selection that any
    // client may read) is offered as plain text alone: Qt's own offer has OpenDocument text, made from
    // a copy of the document that loads its pictures from the disk.
    void selectionsOfferTextAlone()
    {
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        PipeBeside notes("<p>Before <b>bold</b></p><img src=\"@PIPE@\"><img src=\"" + dataAddress(picture) + "\"><p>after</p>");
        UpdateWindow* window = showOffer(notes.address());
        QTRY_VERIFY_WITH_TIMEOUT(window->web->toPlainText().contains(QLatin1String("after")), kExchangeWaitMs);
        window->web->setFocus();
        QTest::keyClick(window->web, Qt::Key_A, Qt::ControlModifier);
        window->web->copy();
        QList<QClipboard::Mode> modes = {QClipboard::Clipboard};
        if (QGuiApplication::clipboard()->supportsSelection())
            modes.append(QClipboard::Selection);
        for (QClipboard::Mode mode : modes) {
            const QMimeData* offered = QGuiApplication::clipboard()->mimeData(mode);
            QVERIFY(offered);
            // Each format read, as a clipboard manager would.
            for (const QString& format : offered->formats())
                offered->data(format);
            QCOMPARE(offered->formats(), QStringList{QStringLiteral("text/plain")});
            QCOMPARE(offered->text(), QStringLiteral("Before bold\n\nafter"));
        }
    }

    // A plain 7 KB screenshot in 9.5 KB of notes is shown as the picture it is, not as its text.
    void aScreenshotIsShown()
    {
        QImage screenshot(48, 48, QImage::Format_RGB32);
        QRandomGenerator noise(42);
        for (int y = 0; y < screenshot.height(); ++y)
            for (int x = 0; x < screenshot.width(); ++x)
                screenshot.setPixel(x, y, noise.generate() | 0xff000000u);
        const QString address = dataAddress(screenshot);
        QVERIFY(address.size() > 9000);
        const QString notes = "<html><body><h1>Version 2</h1><p>A screenshot:<img src=\"" + address
                              + "\"></p><p>The end.</p></body></html>";
        QVERIFY(notes.size() < 9800);
        LocalWebServer server(LocalWebServer::Https);
        server.route(QStringLiteral("/notes"), LocalWebServer::page(notes.toUtf8(), 200, "text/html"));
        UpdateWindow* window = showOffer(server.url(QStringLiteral("/notes")));
        QTRY_VERIFY_WITH_TIMEOUT(window->web->toPlainText().contains(QLatin1String("The end.")), kExchangeWaitMs);
        QCOMPARE(window->web->toPlainText(), QStringLiteral("Version 2\nA screenshot:\uFFFC\nThe end."));
        // Laid out as a picture of its size.
        QTextCursor at = window->web->document()->find(QStringLiteral("A screenshot:"));
        at.clearSelection();
        at.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        QVERIFY(at.charFormat().isImageFormat());
        const QVariant kept = window->web->document()->resource(QTextDocument::ImageResource,
                                                                QUrl(at.charFormat().toImageFormat().name()));
        QCOMPARE(kept.value<QImage>().size(), screenshot.size());
        // And drawn: its first row is on the screen, pixel for pixel.
        const QImage shown = window->web->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        bool found = false;
        for (int y = 0; y < shown.height() && !found; ++y) {
            for (int x = 0; x + screenshot.width() <= shown.width() && !found; ++x) {
                found = true;
                for (int i = 0; i < screenshot.width() && found; ++i)
                    found = shown.pixel(x + i, y) == screenshot.pixel(i, 0);
            }
        }
        QVERIFY(found);
    }

    // One build at a time: notes given while others are built replace them, and the ones replaced
    // never show, even once their build is done; notes cleared, and a view gone, take nothing from
    // the builds under way then.
    void newNotesReplaceTheBuildUnderWay()
    {
        QString list = QStringLiteral("<ul>");
        for (int i = 0; i < 5000; ++i)
            list += QStringLiteral("<li>Old notes, item %1</li>").arg(i);
        list += QStringLiteral("</ul>");
        ReleaseNotesView view;
        int shown = 0;
        connect(&view, &ReleaseNotesView::notesShown, &view, [&shown] { ++shown; });
        view.showNotes(ReadNotes{list, {}});
        QVERIFY(view.building());
        // Their start shown, the whole still being built.
        QTRY_VERIFY_WITH_TIMEOUT(!view.document()->isEmpty(), kExchangeWaitMs);
        QVERIFY(view.building());
        view.showNotes(ReadNotes{QStringLiteral("<p>New notes.</p>"), {}});
        QTRY_VERIFY_WITH_TIMEOUT(!view.building(), kExchangeWaitMs);
        QCOMPARE(view.toPlainText(), QStringLiteral("New notes."));
        QTRY_COMPARE_WITH_TIMEOUT(ReleaseNotesView::buildsRunning(), 0, kExchangeWaitMs);
        QTest::qWait(50);
        QCOMPARE(view.toPlainText(), QStringLiteral("New notes."));
        QCOMPARE(shown, 1);

        view.showNotes(ReadNotes{list, {}});
        view.clearNotes();
        QVERIFY(!view.building());
        QTRY_COMPARE_WITH_TIMEOUT(ReleaseNotesView::buildsRunning(), 0, kExchangeWaitMs);
        QTest::qWait(50);
        QVERIFY(view.document()->isEmpty());
        QCOMPARE(shown, 1);

        auto* gone = new ReleaseNotesView;
        gone->showNotes(ReadNotes{list, {}});
        delete gone;
        QTRY_COMPARE_WITH_TIMEOUT(ReleaseNotesView::buildsRunning(), 0, kExchangeWaitMs);
        QTest::qWait(50);
    }

private:
    // Until the view's layout has gone over the whole document: its size stays the same a while.
    static void waitForLayout(QTextBrowser* view)
    {
        QAbstractTextDocumentLayout* layout = view->document()->documentLayout();
        QElapsedTimer quiet;
        quiet.start();
        const auto connection = connect(layout, &QAbstractTextDocumentLayout::documentSizeChanged, layout,
                                        [&quiet] { quiet.restart(); });
        // Layout still under way after the wait is for the caller's checks to find.
        (void)QTest::qWaitFor([&quiet] { return quiet.elapsed() > 500; }, int(kExchangeWaitMs));
        disconnect(connection);
    }

    // The offer with these notes, in a window already on the screen.
    UpdateWindow* showOffer(const QString& notes)
    {
        UpdaterEngine::setLastUpdateVersion(QStringLiteral("1.1"));
        UpdateWindow* window = UpdateWindow::instance();
        window->Init(QStringLiteral("1.1"), notes, QStringLiteral("https://127.0.0.1:1/a.deb"), 10, QString(),
                     QStringLiteral("ZOKA Restolo"));
        if (!QTest::qWaitForWindowExposed(window))
            qWarning("the update window was not shown");
        return window;
    }

    std::unique_ptr<UpdateFixture> m_fixture;
    const int m_allocationLimit = QImageReader::allocationLimit();
};

QTEST_MAIN(ReleaseNotesTest)
#include "tst_releasenotes.moc"

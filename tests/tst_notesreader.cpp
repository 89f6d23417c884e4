// The release notes read in a process of their own: what the bytes the server sent come to (markup of
// ours and decoded pictures), imported by Qt into a document that no view shows. Lists keep their items,
// encodings are read as browsers read them, blanks run together, only http and https links are links,
// text after a table is not in a cell, direction controls end with their paragraph, and the process
// ends within its bounds, whatever the notes hold.
#include "support/NoteShapes.h"
#include "support/PictureBytes.h"
#include "support/TimeBounds.h"
#include "update/NoteLimits.h"
#include "update/NotePictures.h"
#include "update/NotesAnswer.h"
#include "update/NotesMarkup.h"
#include "update/NotesReader.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QtEndian>
#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// What the notes came to, read by a reader of their own.
ReadNotes readNotes(const QByteArray& body, const QByteArray& contentType = "text/html", bool cutShort = false)
{
    NotesReader reader;
    QSignalSpy done(&reader, &NotesReader::done);
    reader.read(body, contentType, cutShort);
    if (!done.wait(int(kNotesReadMs)) || done.size() != 1)
        return {QStringLiteral("(no answer)"), {}};
    return done.takeFirst().at(0).value<ReadNotes>();
}

// The markup imported and laid out as the view would, in a document of its own.
std::unique_ptr<QTextDocument> imported(const QString& markup)
{
    auto document = std::make_unique<QTextDocument>();
    document->setHtml(markup);
    document->setTextWidth(560);
    document->size(); // lays it all out
    return document;
}

QTextBlock blockWith(const QTextDocument& document, const QString& text)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (block.text().contains(text))
            return block;
    // In a table's cells.
    const QTextCursor found = document.find(text);
    return found.isNull() ? QTextBlock() : found.block();
}

QByteArray le(quint32 value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xff);
    return out;
}

QByteArray riffChunk(const QByteArray& type, QByteArray data)
{
    const quint32 size = quint32(data.size());
    if (data.size() % 2)
        data += '\0';
    return type + le(size, 4) + data;
}

// An animated WebP of a canvas this large whose one frame is a single pixel: under a hundred bytes.
QByteArray animatedWebp(int width, int height)
{
    const QByteArray still = encoded(filled(1, 1, Qt::red), "webp", false, 100);
    const QByteArray frame = still.mid(12); // its VP8 or VP8L chunk
    const QByteArray vp8x = riffChunk("VP8X", QByteArray(1, '\x02') + QByteArray(3, '\0') + le(width - 1, 3)
                                                  + le(height - 1, 3));
    const QByteArray anim = riffChunk("ANIM", le(0, 4) + le(0, 2));
    const QByteArray anmf = riffChunk("ANMF", le(0, 3) + le(0, 3) + le(0, 3) + le(0, 3) + le(100, 3)
                                                  + QByteArray(1, '\0') + frame);
    const QByteArray body = "WEBP" + vp8x + anim + anmf;
    return "RIFF" + le(quint32(body.size()), 4) + body;
}

QByteArray pictureIn(const QByteArray& bytes)
{
    return "<p>picture: <img src=\"data:image/png;base64," + bytes.toBase64() + "\"></p>";
}

// The reading processes this program started that have not ended (a zombie has).
int runningReaders()
{
    int running = 0;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        running += line.contains("(zoka-restolo-no") && fields.size() > 1 && fields.at(0) != "Z"
            && fields.at(1) == self.toLatin1();
    }
    return running;
}

QString childPath()
{
    return qEnvironmentVariable("RESTOLO_BUILD_DIR") + QStringLiteral("/zoka-restolo-notes");
}

// The reading process's peak resident memory in KiB as it reads these notes, or -1 when it fails.
long readersPeakKiB(const QByteArray& notes)
{
    const QByteArray path = QFile::encodeName(childPath());
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        const int nothing = ::open("/dev/null", O_WRONLY);
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(nothing, STDOUT_FILENO);
        ::execl(path.constData(), "zoka-restolo-notes", "text/html", "whole", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(input[0]);
    for (qsizetype at = 0; child > 0 && at < notes.size();) {
        const ssize_t written = ::write(input[1], notes.constData() + at, size_t(notes.size() - at));
        if (written <= 0)
            break;
        at += written;
    }
    ::close(input[1]);
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child)
        return -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}
} // namespace

class NotesReaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Lists built around a rule, a table or a paragraph in an item keep every item, and nothing crashes
    // (the importer builds them from markup, not our own bookkeeping of Qt's lists).
    void listsKeepTheirItems_data()
    {
        QTest::addColumn<QByteArray>("notes");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("a rule first in an item") << QByteArray("<ul><li><hr>x<ol><li>q</ol><li>y</ul>")
                                                 << QStringList{"q", "y"};
        QTest::newRow("a rule first in an ordered item") << QByteArray("<ol><li><hr><li>a<li>b</ol>")
                                                         << QStringList{"a", "b"};
        QTest::newRow("a rule between items' text") << QByteArray("<ul><li>a<hr>b<ul><li>c<hr><li>d</ul>e<li>f</ul>")
                                                    << QStringList{"a", "c", "d", "f"};
        QTest::newRow("a table in an item") << QByteArray("<ul><li><table><tr><td>t</table>u<li>v</ul>")
                                            << QStringList{"v"};
        QTest::newRow("paragraphs in items") << QByteArray("<ul><li><p>p1<li><p>p2<ol><li><p>p3</ol></ul>")
                                             << QStringList{"p1", "p2", "p3"};
        QTest::newRow("nested ten deep") << QByteArray("<ul><li>a").repeated(10) + "<li>last"
                                         << QStringList{"a", "last"};
    }
    void listsKeepTheirItems()
    {
        QFETCH(QByteArray, notes);
        QFETCH(QStringList, items);
        const ReadNotes read = readNotes(notes);
        QVERIFY(!read.markup.isEmpty());
        const auto document = imported(read.markup);
        for (const QString& item : items) {
            const QTextBlock block = blockWith(*document, item);
            QVERIFY2(block.isValid(), qPrintable(item));
            QVERIFY2(block.textList(), qPrintable(item + QStringLiteral(" is not in a list: ") + read.markup));
        }
    }

    // The text of the notes: their encoding found from a byte order mark, the Content-Type's charset, a
    // <meta>, else UTF-8, with labels as browsers know them; their blanks as browsers show them.
    void notesReadAsABrowserShowsThem_data()
    {
        QTest::addColumn<QByteArray>("notes");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("cutShort");
        QTest::addColumn<QString>("text");
        const QString cafe = QStringLiteral("caf\u00e9");
        QTest::newRow("UTF-8, said nowhere") << QByteArray("<p>caf\xc3\xa9") << QByteArray("text/html") << false << cafe;
        QTest::newRow("a byte order mark over the header") << QByteArray("\xef\xbb\xbf<p>caf\xc3\xa9")
                                                            << QByteArray("text/html; charset=iso-8859-1") << false << cafe;
        QTest::newRow("UTF-16LE by its byte order mark") << QByteArray("\xff\xfe<\0p\0>\0c\0a\0f\0\xe9\0", 16)
                                                          << QByteArray("text/html") << false << cafe;
        // A byte left over at the end is an error of its own; cut short, it is the start of a character.
        QTest::newRow("UTF-16LE of odd length") << QByteArray("\xff\xfe<\0p\0>\0a\0b", 11) << QByteArray("text/html")
                                                << false << QStringLiteral("a\ufffd");
        QTest::newRow("UTF-16LE of odd length, cut short") << QByteArray("\xff\xfe<\0p\0>\0a\0b", 11)
                                                           << QByteArray("text/html") << true << QStringLiteral("a");
        // The last low surrogate still pairs.
        QTest::newRow("UTF-16LE, the pair D800 DFFF") << QByteArray("\xff\xfe<\0p\0>\0\x00\xd8\xff\xdf", 12)
                                                      << QByteArray("text/html") << false << QStringLiteral("\U000103FF");
        QTest::newRow("ISO-8859-1 in the header") << QByteArray("<p>caf\xe9") << QByteArray("text/html; charset=ISO-8859-1")
                                                  << false << cafe;
        QTest::newRow("quoted, in capitals") << QByteArray("<p>caf\xe9") << QByteArray("text/html; CHARSET=\"Latin1\"")
                                             << false << cafe;
        QTest::newRow("ISO-8859-1 is windows-1252: 0x80 is the euro") << QByteArray("<p>\x80 5")
                                                                       << QByteArray("text/html; charset=iso-8859-1")
                                                                       << false << QStringLiteral("\u20ac 5");
        QTest::newRow("<meta charset>") << QByteArray("<meta charset=\"windows-1251\"><p>\xcf\xf0\xe8")
                                        << QByteArray("text/html") << false << QStringLiteral("\u041f\u0440\u0438");
        QTest::newRow("<meta http-equiv>")
            << QByteArray("<!-- <meta charset=utf-8> --><meta http-equiv=\"Content-Type\" content=\"text/html; "
                          "charset=koi8-r\"><p>\xf0\xd2\xc9")
            << QByteArray("text/html") << false << QStringLiteral("\u041f\u0440\u0438");
        QTest::newRow("the header over <meta>") << QByteArray("<meta charset=koi8-r><p>caf\xe9")
                                                << QByteArray("text/html; charset=latin1") << false << cafe;
        QTest::newRow("Shift_JIS") << QByteArray("<p>\x93\xfa\x96\x7b") << QByteArray("text/html; charset=shift_jis")
                                   << false << QStringLiteral("\u65e5\u672c");
        QTest::newRow("an unknown label is UTF-8") << QByteArray("<p>caf\xc3\xa9") << QByteArray("text/html; charset=x-nothing")
                                                   << false << cafe;
        QTest::newRow("plain text in latin1") << QByteArray("caf\xe9") << QByteArray("text/plain; charset=latin1")
                                              << false << cafe;
        QTest::newRow("cut short inside a character") << QByteArray("<p>ab\xe2\x82") << QByteArray("text/html") << true
                                                      << QStringLiteral("ab");
        QTest::newRow("ending inside a character") << QByteArray("<p>ab\xe2\x82") << QByteArray("text/html") << false
                                                   << QStringLiteral("ab\ufffd");
        QTest::newRow("cut short inside a Shift_JIS character") << QByteArray("<p>\x93\xfa\x96")
                                                                << QByteArray("text/html; charset=shift_jis") << true
                                                                << QStringLiteral("\u65e5");
        // Text as a browser shows it: blanks run together but in pre, control characters dropped.
        const QByteArray html("text/html");
        QTest::newRow("blanks and a line end") << QByteArray("<p>a  \n  b</p>") << html << false << QStringLiteral("a b");
        QTest::newRow("blanks across elements") << QByteArray("<p>a <b> b </b>  c</p>") << html << false
                                                << QStringLiteral("a b c");
        QTest::newRow("pre keeps its blanks") << QByteArray("<pre>a  b\n  c</pre>") << html << false
                                              << QStringLiteral("a  b\n  c");
        QTest::newRow("control characters") << QByteArray("<p>a\x01\x7f\xc2\x85" "b&#x85;c</p>") << html << false
                                            << QStringLiteral("ab\u2026c");
        QTest::newRow("markup in text stays text") << QByteArray("<p>&lt;b&gt;x&amp;lt;</p>") << html << false
                                                   << QStringLiteral("<b>x&lt;");
        QTest::newRow("plain text keeps its blanks") << QByteArray("a  b\nc") << QByteArray("text/plain") << false
                                                     << QStringLiteral("a  b\nc");
    }
    void notesReadAsABrowserShowsThem()
    {
        QFETCH(QByteArray, notes);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, cutShort);
        QFETCH(QString, text);
        const ReadNotes read = readNotes(notes, contentType, cutShort);
        QCOMPARE(imported(read.markup)->toPlainText().trimmed(), text);
    }

    // A long paragraph or heading goes in as several, broken between words: Qt lays out a paragraph at once.
    void longParagraphsAreBrokenBetweenWords_data()
    {
        QTest::addColumn<QByteArray>("notes");
        QTest::addColumn<QByteArray>("contentType");
        QByteArray words;
        for (int i = 0; words.size() < 100 * 1024; ++i)
            words += "word" + QByteArray::number(i) + ' ';
        QTest::newRow("a paragraph") << "<p>" + words << QByteArray("text/html");
        QTest::newRow("in emphasis and a link")
            << "<p><b><a href=\"https://example.com/\">" + words + "</a></b>" << QByteArray("text/html");
        QTest::newRow("text outside any element") << words << QByteArray("text/html");
        QTest::newRow("a heading") << "<h2>" + words << QByteArray("text/html");
        QTest::newRow("a line of plain text") << words << QByteArray("text/plain");
    }
    void longParagraphsAreBrokenBetweenWords()
    {
        QFETCH(QByteArray, notes);
        QFETCH(QByteArray, contentType);
        const auto document = imported(readNotes(notes, contentType).markup);
        QVERIFY(document->blockCount() >= notes.size() / 8192);
        static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
        const QStringList sent = QString::fromLatin1(notes).remove(tag).split(u' ', Qt::SkipEmptyParts);
        QStringList shown;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            QVERIFY(block.length() < 8192);
            shown << block.text().split(u' ', Qt::SkipEmptyParts);
        }
        QCOMPARE(shown, sent);
        // With no gap between the parts.
        for (QTextBlock block = document->begin(); block.next().isValid(); block = block.next()) {
            QCOMPARE(block.blockFormat().bottomMargin(), 0.0);
            QCOMPARE(block.next().blockFormat().topMargin(), 0.0);
        }
        // Emphasis and link go on across the breaks.
        if (notes.contains("<b>")) {
            const QTextCharFormat last = document->lastBlock().begin().fragment().charFormat();
            QCOMPARE(last.fontWeight(), int(QFont::Bold));
            QCOMPARE(last.anchorHref(), QStringLiteral("https://example.com/"));
        }
    }

    // Only an http or https address is a link; and no name in the markup comes from the notes but that.
    void onlyWebAddressesAreLinks_data()
    {
        QTest::addColumn<QByteArray>("href");
        QTest::addColumn<QString>("anchor");
        QTest::newRow("https") << QByteArray("https://example.com/a?b=1&amp;c=2") << QStringLiteral("https://example.com/a?b=1&c=2");
        QTest::newRow("http, a blank in it") << QByteArray("http://example.com/a b") << QStringLiteral("http://example.com/a%20b");
        QTest::newRow("javascript:") << QByteArray("javascript:alert(1)") << QString();
        QTest::newRow("JavaScript: with blanks") << QByteArray(" JavaScript:alert(1)") << QString();
        QTest::newRow("file:") << QByteArray("file:///etc/passwd") << QString();
        QTest::newRow("no host") << QByteArray("https:///etc/passwd") << QString();
        QTest::newRow("a quote to end the attribute") << QByteArray("https://example.com/&quot; onclick=&quot;x")
                                                      << QStringLiteral("https://example.com/%22%20onclick=%22x");
    }
    void onlyWebAddressesAreLinks()
    {
        QFETCH(QByteArray, href);
        QFETCH(QString, anchor);
        const ReadNotes read = readNotes("<p>before <a href=\"" + href + "\" title=t name=n>the link</a> after");
        const auto document = imported(read.markup);
        QStringList anchors;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isAnchor())
                    anchors << it.fragment().charFormat().anchorHref() << it.fragment().charFormat().anchorNames();
        QCOMPARE(anchors, anchor.isEmpty() ? QStringList() : QStringList{anchor});
        QVERIFY(document->toPlainText().contains(QStringLiteral("before the link after")));
    }

    // A table is a table, and what follows it is not in a cell.
    void textAfterATableIsNotInACell_data()
    {
        QTest::addColumn<QByteArray>("notes");
        QTest::newRow("text") << QByteArray("<table><tr><td>cell<td>two</table>after");
        QTest::newRow("a paragraph") << QByteArray("<table><tr><td>cell</td></tr></table><p>after");
        QTest::newRow("unclosed cell") << QByteArray("<table><tr><td>cell<td><b>two</table><i>after</i>");
        QTest::newRow("in a list item") << QByteArray("<ul><li><table><tr><td>cell</table>after</ul>");
        QTest::newRow("in a cell of an outer table")
            << QByteArray("<table><tr><td><table><tr><td>cell</table>x</td></tr></table>after");
    }
    void textAfterATableIsNotInACell()
    {
        QFETCH(QByteArray, notes);
        const ReadNotes read = readNotes(notes);
        const auto document = imported(read.markup);
        const QTextCursor cell = document->find(QStringLiteral("cell"));
        QVERIFY(!cell.isNull());
        QVERIFY(cell.currentTable());
        const QTextCursor after = document->find(QStringLiteral("after"));
        QVERIFY(!after.isNull());
        QVERIFY2(!after.currentTable(), qPrintable(read.markup));
    }

    // An override or isolate left open ends with its paragraph: the text after it reads in its order.
    void directionControlsEndWithTheirParagraph_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QStringList>("blocks");
        QTest::newRow("override left open") << QStringLiteral("<p>\u202eabc</p><p>def")
                                            << QStringList{"\u202eabc\u202c", "def"};
        QTest::newRow("isolate left open in bold") << QStringLiteral("<p><b>\u2067abc</b> more<br>line</p>next")
                                                   << QStringList{"\u2067abc more\u2028line\u2069", "next"};
        QTest::newRow("closed ones stay as they are") << QStringLiteral("<p>\u202babc\u202c \u2066d\u2069")
                                                      << QStringList{"\u202babc\u202c \u2066d\u2069"};
        QTest::newRow("an isolate ends the embeddings in it")
            << QStringLiteral("<p>\u2067a\u202ab\u2069c\u202e") << QStringList{"\u2067a\u202ab\u2069c\u202e\u202c"};
        QTest::newRow("in list items") << QStringLiteral("<ul><li>\u202ex<li>y</ul>")
                                       << QStringList{"\u202ex\u202c", "y"};
        QTest::newRow("in plain text lines") << QStringLiteral("\u202ea\nb") << QStringList{"\u202ea\u202c", "b"};
    }
    void directionControlsEndWithTheirParagraph()
    {
        QFETCH(QString, notes);
        QFETCH(QStringList, blocks);
        const bool plain = !notes.contains(u'<');
        const ReadNotes read = readNotes(notes.toUtf8(), plain ? "text/plain" : "text/html");
        const auto document = imported(read.markup);
        QStringList texts;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            if (!block.text().isEmpty())
                texts << block.text();
        QCOMPARE(texts, blocks);
    }

    // Whatever the parser does with the notes, the process ends within its processor time, on its own: 40,000
    // nested <b> and 800 K of text keep gumbo busy for minutes, without allocating. Past the parser's time
    // the notes are read as text, which shows.
    void aParsePastItsTimeShowsTheText()
    {
        const QByteArray notes = "<p>Notes start</p>" + QByteArray("<b>").repeated(40000) + QByteArray(800 * 1024, 'x');
        QVERIFY(notes.size() <= NotesAnswer::kLargestBody);
        QElapsedTimer elapsed;
        elapsed.start();
        const ReadNotes read = readNotes(notes);
        const qint64 took = elapsed.elapsed();
        qInfo("ended in %lld ms", took);
        QVERIFY2(took < kNotesReadMs, qPrintable(QString::number(took)));
        const QStringList lines = imported(read.markup)->toPlainText().split(u'\n');
        QCOMPARE(lines.value(0), QStringLiteral("Notes start"));
        QVERIFY(lines.value(1).startsWith(QLatin1String("xxxx")));
        QVERIFY(lines.join(QString()).count(u'x') >= NotesMarkup::kBounds.characters / 2);
        // Not ended by the system's bound on its processor time.
        QProcess child;
        child.start(childPath(), {QStringLiteral("text/html"), QStringLiteral("whole")});
        QVERIFY(child.waitForStarted());
        child.write(notes);
        child.closeWriteChannel();
        QVERIFY(child.waitForFinished(int(kNotesReadMs)));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }

    // Notes read as text past the parser's time read much as a browser shows them: a block's tag or a
    // break starts a line, cells stand apart, references are their characters, what a script holds and a
    // comment go, and a > in a quoted attribute ends no tag. 40,000 unclosed <b> and the text after them
    // keep the parser past its time. Before, such notes showed nothing.
    void notesPastTheParsersTimeReadAsABrowserShowsThem_data()
    {
        QTest::addColumn<QByteArray>("notes");
        QTest::addColumn<QStringList>("lines"); // what shows between the first line and the text after
        QTest::newRow("paragraphs") << QByteArray("<p>one</p><p>two</p>") << QStringList{"one", "two"};
        QTest::newRow("a line break") << QByteArray("<p>one<br>two</p>") << QStringList{"one", "two"};
        QTest::newRow("cells") << QByteArray("<table><tr><td>a</td><td>b</td></tr></table>") << QStringList{"a b"};
        QTest::newRow("a script") << QByteArray("<script>var x = 1;</script><p>after</p>") << QStringList{"after"};
        QTest::newRow("references") << QByteArray("<p>&amp; &lt;b&gt; &#8364; &#x41; &#150;</p>")
                                    << QStringList{QStringLiteral("& <b> \u20ac A \u2013")};
        QTest::newRow("a > in a quoted attribute") << QByteArray("<p title=\"a>b\">text</p>") << QStringList{"text"};
        QTest::newRow("a comment") << QByteArray("<!-- <p>hidden</p> --><p>shown</p>") << QStringList{"shown"};
    }
    void notesPastTheParsersTimeReadAsABrowserShowsThem()
    {
        QFETCH(QByteArray, notes);
        QFETCH(QStringList, lines);
        const ReadNotes read = readNotes("<p>Notes start</p>" + notes + QByteArray("<b>").repeated(40000)
                                         + QByteArray(800 * 1024, 'x'));
        QStringList shown = imported(read.markup)->toPlainText().split(u'\n');
        for (QString& line : shown)
            line = line.trimmed();
        QCOMPARE(shown.mid(0, lines.size() + 1), QStringList{"Notes start"} + lines);
        QVERIFY2(shown.value(lines.size() + 1).startsWith(QLatin1String("xxxx")), qPrintable(shown.value(lines.size() + 1).left(80)));
    }

    // A parse past its time leaves the next parse in the process its own time: the short notes after it
    // are parsed, their list a list.
    void aParsePastItsTimeLeavesTheNextItsOwn()
    {
        const QString slow = "<p>Notes start</p>" + QStringLiteral("<b>").repeated(40000) + QString(800 * 1024, u'x');
        QVERIFY(!NotesMarkup::fromHtml(slow, {}).isEmpty());
        const auto document = imported(NotesMarkup::fromHtml(QStringLiteral("<ul><li>one<li>two</ul>"), {}));
        const QTextBlock two = blockWith(*document, QStringLiteral("two"));
        QVERIFY(two.isValid());
        QVERIFY2(two.textList(), "read as text");
    }

    // Notes whose tree is past the parser's memory show their start, parsed again as long as it does not
    // fit; their elements are kept (a list is a list). Notes past its time show their text. Before, each
    // showed nothing.
    void notesPastTheParsersBoundsShowTheirStart_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("lines"); // the first lines shown
        QTest::addColumn<bool>("listed");       // whether those after the first are list items
        QTest::newRow("60,000 paragraphs") << QByteArray("<p>x").repeated(60000) << QStringList{"x", "x", "x"} << false;
        QByteArray rows = "<table>";
        for (int row = 0; rows.size() < 1000 * 1000; ++row)
            rows += "<tr><td>" + QByteArray::number(row) + "</td><td>ok</td></tr>";
        QTest::newRow("1 MB of table rows") << rows + "</table>" << QStringList{"0", "ok", "1", "ok"} << false;
        QByteArray items = "<ul>";
        for (int item = 0; item < 60000; ++item)
            items += "<li>item " + QByteArray::number(item);
        QTest::newRow("60,000 list items") << items << QStringList{"item 0", "item 1", "item 2"} << true;
        const QByteArray words = QByteArray("the countdown keeps its time ").repeated(700 * 1024 / 29);
        QTest::newRow("100,000 <b> before 700 KiB of text")
            << QByteArray("<b>").repeated(100000) + words << QStringList{"the countdown keeps its time the"} << false;
        QTest::newRow("10,000 <b> before 700 KiB of text")
            << QByteArray("<b>").repeated(10000) + words << QStringList{"the countdown keeps its time the"} << false;
        // An odd number of elements of two characters each: half the notes ends inside a character. The start
        // is cut before a tag.
        QTest::newRow("90,001 elements of two characters")
            << QByteArray("<s>\xc3\xa9\xc3\xa9</s>").repeated(90001) << QStringList{QStringLiteral("\u00e9\u00e9\u00e9\u00e9")}
            << false;
    }
    void notesPastTheParsersBoundsShowTheirStart()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, lines);
        QFETCH(bool, listed);
        const QByteArray notes = "<p>Notes start</p>" + body + "<p>end of notes</p>";
        QVERIFY(notes.size() <= NotesAnswer::kLargestBody);
        const ReadNotes read = readNotes(notes);
        QVERIFY(!read.markup.isEmpty());
        const auto document = imported(read.markup);
        QTextBlock block = document->begin();
        QCOMPARE(block.text(), QStringLiteral("Notes start"));
        for (const QString& line : lines) {
            block = block.next();
            while (block.isValid() && block.text().isEmpty())
                block = block.next();
            QVERIFY2(block.text().startsWith(line), qPrintable(block.text().left(80) + QStringLiteral(" for ") + line));
            QCOMPARE(block.textList() != nullptr, listed);
        }
        // What shows of the notes is theirs: no tag or character the cut split.
        const QString text = document->toPlainText();
        QVERIFY2(!text.contains(u'<') && !text.contains(QChar::ReplacementCharacter),
                 qPrintable(text.right(80)));
    }

    // The parser keeps to its memory: notes whose tree would take some hundred mebibytes are parsed again
    // from their start, and the reading process takes little more than it does for short notes.
    void theParseKeepsToItsMemory()
    {
        const long small = readersPeakKiB("<p>Short notes.</p>");
        const long large = readersPeakKiB(QByteArray("<p>x").repeated(250000));
        qInfo("%ld KiB for short notes, %ld KiB for 250,000 paragraphs", small, large);
        QVERIFY(small > 0 && large > 0);
        QVERIFY2(large - small < 48 * 1024, qPrintable(QString::number(large - small)));
    }

    // Past the depth bound, elements add their text alone, but each block still starts a line of its own.
    // Before, the text of nested blocks ran together ("deep apara bpara c").
    void blocksPastTheDepthBoundStartTheirLines_data()
    {
        QTest::addColumn<QByteArray>("notes");
        QTest::addColumn<QStringList>("lines"); // lines the notes show, each whole, in this order
        QTest::newRow("61 nested <div>") << "<div>" + QByteArray("<div>").repeated(60) + "deep a<p>para b</p><p>para c</p>"
                                          << QStringList{"deep a", "para b", "para c"};
        QTest::newRow("25,000 nested cells")
            << "<p>Notes start</p>" + QByteArray("<table><tr><td>").repeated(25000) + "deep cell text<p>end of notes</p>"
            << QStringList{"Notes start", "deep cell text", "end of notes"};
        QTest::newRow("60 nested quotes") << QByteArray("<blockquote>").repeated(60) + "<p>one</p><p>two</p>three"
                                         << QStringList{"one", "two", "three"};
        QTest::newRow("60 nested lists") << QByteArray("<ul><li>").repeated(60) + "x<li>y</ul>z"
                                        << QStringList{"x", "y", "z"};
        QTest::newRow("a break and a rule past the depth") << QByteArray("<div>").repeated(60) + "a<br>b<hr>c<h3>d</h3>"
                                                          << QStringList{"a", "b", "c", "d"};
        QTest::newRow("a picture after a block past the depth")
            << QByteArray("<div>").repeated(60) + "<p>a</p><img src=\"data:image/png;base64,"
                   + encoded(filled(4, 4, Qt::red), "png").toBase64() + "\">b"
            << QStringList{"a", QStringLiteral("\ufffcb")};
        // Its rows and cells would be past the bound: no table of ours.
        QTest::newRow("a table at the depth bound")
            << QByteArray("<div>").repeated(46) + "before<table><tr><td>cell text</td></tr></table>after"
            << QStringList{"before", "cell text", "after"};
    }
    void blocksPastTheDepthBoundStartTheirLines()
    {
        QFETCH(QByteArray, notes);
        QFETCH(QStringList, lines);
        const ReadNotes read = readNotes(notes);
        QVERIFY(!read.markup.isEmpty());
        QStringList shown = imported(read.markup)->toPlainText().split(u'\n');
        for (QString& line : shown)
            line = line.trimmed();
        qsizetype at = 0;
        for (const QString& line : lines) {
            at = shown.indexOf(line, at);
            QVERIFY2(at >= 0, qPrintable(line + QStringLiteral(" is not a line of ") + shown.join(u'|').left(200)));
        }
    }

    // What the layout holds to the character before it (a grapheme cluster, as Qt finds it: marks, a joiner
    // and what it joins, what follows a virama, Hangul initials after an initial) ends after 32 such on one
    // character, the rest of the run going: the layout takes time in the square of a cluster's length. The
    // text after it shows.
    void charactersHeldTogetherEndAtTheirBound_data()
    {
        QTest::addColumn<QString>("held");
        const auto codes = [](std::initializer_list<char32_t> list, int times) {
            QString text;
            for (int i = 0; i < times; ++i)
                for (char32_t c : list)
                    text += QString::fromUcs4(&c, 1);
            return text;
        };
        QTest::newRow("marks") << "a" + codes({0x301}, 100);
        QTest::newRow("Hangul initials") << codes({0x1100}, 100);
        QTest::newRow("emoji joined") << codes({0x1f468, 0x200d}, 100);
        QTest::newRow("a virama's consonants") << codes({0x915, 0x94d}, 100);
        QTest::newRow("emoji modifiers") << "\u270b" + codes({0x1f3fb}, 100);
        QTest::newRow("tags") << "\U0001F3F4" + codes({0xe0061}, 100);
    }
    void charactersHeldTogetherEndAtTheirBound()
    {
        QFETCH(QString, held);
        const ReadNotes read = readNotes(("<p>" + held + " end</p>").toUtf8());
        const QString text = imported(read.markup)->toPlainText();
        const QList<uint> shown = text.toUcs4();
        const QList<uint> sent = held.toUcs4();
        QVERIFY(shown.size() > 33);
        QCOMPARE(shown.first(33), sent.first(33));
        QVERIFY(text.endsWith(QLatin1String(" end")));
        QVERIFY2(shown.size() - 4 < sent.size(), "nothing went");
        // The character and 32 held to it, no more: the next one held goes.
        QVERIFY2(shown.at(33) != sent.at(33), "a 33rd held to the character");
    }

    // A word past the length the layout may take whole is broken between characters, never inside one:
    // what is held to a character stays on its line. Before, a mark could start a paragraph of its own.
    void longWordsAreBrokenBetweenCharacters_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("first"); // the characters a line may start with
        QTest::newRow("marks") << "x" + QStringLiteral("e\u0301").repeated(5000) << QStringLiteral("xe");
        QTest::newRow("Hangul jamo") << QStringLiteral("\u1100\u1161\u11a8").repeated(3000) << QStringLiteral("\u1100");
        QTest::newRow("emoji modifiers") << QStringLiteral("\u270b\U0001F3FB").repeated(3000) << QStringLiteral("\u270b");
        QTest::newRow("the last skin tone") << QStringLiteral("\u270b\U0001F3FF").repeated(3000) << QStringLiteral("\u270b");
        // Regional indicators pair as flags: every later line starts with a whole flag (U+1F1FA of
        // U+1F1FA U+1F1F8), never its second half. Before, the word was cut after 511 indicators.
        QTest::newRow("flags after two letters") << "ab" + QStringLiteral("\U0001F1FA\U0001F1F8").repeated(2000)
                                                 << QStringLiteral("a\U0001F1FA");
        QTest::newRow("a flag across an element's edge")
            << "ab" + QStringLiteral("\U0001F1FA\U0001F1F8").repeated(300) + QStringLiteral("\U0001F1FA</b><b>\U0001F1F8")
                   + QStringLiteral("\U0001F1FA\U0001F1F8").repeated(300)
            << QStringLiteral("a\U0001F1FA");
    }
    void longWordsAreBrokenBetweenCharacters()
    {
        QFETCH(QString, word);
        QFETCH(QString, first);
        const auto document = imported(readNotes(("<p><b>" + word + "</b></p>").toUtf8()).markup);
        QString shown;
        int lines = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            if (block.text().isEmpty())
                continue;
            ++lines;
            const uint front = block.text().toUcs4().constFirst();
            QVERIFY2(first.toUcs4().contains(front), qPrintable(QStringLiteral("a line starts with U+%1").arg(front, 4, 16, QLatin1Char('0'))));
            shown += block.text();
        }
        QVERIFY(lines > 1);
        QCOMPARE(shown, QString(word).remove(QLatin1String("</b><b>")));
    }

    // Line ends Qt's document makes a block or a line of, however the notes write them, count against
    // the blocks. Before, 340,000 U+2029 came to 340,042 blocks.
    void lineEndsCountAgainstTheBlocks_data()
    {
        QTest::addColumn<QByteArray>("notes");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("start"); // what the notes show first
        const QString lines = QStringLiteral("a\na\na");
        QTest::newRow("U+2029") << "<p>" + QByteArray("a\u2029").repeated(200000) << QByteArray("text/html") << lines;
        QTest::newRow("U+2028 in pre") << "<pre>" + QByteArray("a\u2028").repeated(200000) << QByteArray("text/html")
                                       << lines;
        QTest::newRow("<br>") << "<p>" + QByteArray("a<br>").repeated(200000) << QByteArray("text/html") << lines;
        // The start and end of a frame, as Qt's document takes them, are no text (the parser makes each
        // a replacement character in HTML).
        QTest::newRow("U+FDD0 and U+FDD1, plain text") << QByteArray("a\uFDD0a\uFDD1").repeated(100000)
                                                      << QByteArray("text/plain") << QStringLiteral("aaaaa");
        QTest::newRow("U+2029, plain text") << QByteArray("a\u2029").repeated(200000) << QByteArray("text/plain") << lines;
    }
    void lineEndsCountAgainstTheBlocks()
    {
        QFETCH(QByteArray, notes);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, start);
        const ReadNotes read = readNotes(notes, contentType + "; charset=utf-8");
        QVERIFY(!read.markup.isEmpty());
        const auto document = imported(read.markup);
        qsizetype lines = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            lines += 1 + block.text().count(QChar::LineSeparator);
        // Qt's own blocks around ours aside.
        QVERIFY2(lines <= NotesMarkup::kBounds.blocks + 8, qPrintable(QString::number(lines)));
        QVERIFY(document->toPlainText().startsWith(start));
    }

    // The pictures' rows: what a decoder would spend beyond the pixels is refused or dropped before it
    // decodes, and the large ones a few bytes make are decoded within the process's bounds.
    void picturesAreDecodedWithinTheirCosts_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<bool>("shown");
        const QByteArray png = encoded(filled(40, 40, Qt::red), "png");
        const QByteArray ihdr = png.mid(8, 25);
        const QByteArray rest = png.mid(8 + 25);
        QTest::newRow("PNG, tEXt") << png.first(33) + pngChunk("tEXt", "Comment\0text") + rest << true;
        QTest::newRow("PNG, iTXt") << png.first(33) + pngChunk("iTXt", QByteArray("Comment\0\0\0\0\0text", 17)) + rest
                                   << true;
        QTest::newRow("PNG, a chunk before IHDR") << png.first(8) + pngChunk("tEXt", "Comment\0text") + ihdr + rest
                                                  << false;
        // The buffer holds exactly these bytes: a read past them is a read past the allocation.
        QByteArray cut = png.chopped(4);
        cut.squeeze();
        QTest::newRow("PNG, its last chunk cut short") << cut << false;
        const QByteArray sequential = encoded(filled(64, 64, Qt::red), "jpeg");
        const qsizetype frame = sequential.indexOf("\xff\xc0");
        const qsizetype frameLength = qFromBigEndian<quint16>(sequential.constData() + frame + 2) + 2;
        // The second after the first scan, where the decoder reads it only once it has started.
        const qsizetype end = sequential.lastIndexOf("\xff\xd9");
        QTest::newRow("JPEG, two frame headers")
            << sequential.first(end) + sequential.mid(frame, frameLength) + sequential.mid(end) << false;
        QTest::newRow("JPEG, sequential, scanned twice") << withScans(sequential, 2) << false;
    }
    void picturesAreDecodedWithinTheirCosts()
    {
        QFETCH(QByteArray, picture);
        QFETCH(bool, shown);
        const ReadNotes read = readNotes(pictureIn(picture));
        QVERIFY(!read.markup.isEmpty());
        QCOMPARE(read.pictures.size(), shown ? 1 : 0);
        QCOMPARE(read.markup.contains(QLatin1String("notes-picture:1")), shown);
        qint64 left = NotePictures::kBudget;
        const QImage decoded = NotePictures::decode(picture, left);
        QCOMPARE(!decoded.isNull(), shown);
        // Refused before decoding: charged its bytes, not the pixels a decoder would have been allowed.
        if (!shown)
            QVERIFY(NotePictures::kBudget - left <= picture.size());
        if (shown) {
            QVERIFY(decoded.textKeys().isEmpty());
            QCOMPARE(read.pictures.at(0).pixelColor(10, 10), QColor(Qt::red));
        }
    }

    // Large pictures from few bytes are decoded in the process, at their size, within its bounds.
    void largePicturesAreDecodedInTheProcess_data()
    {
        QTest::addColumn<QByteArray>("picture");
        const QByteArray progressive = encoded(filled(1448, 1448, Qt::red), "jpeg", true);
        QVERIFY(progressive.count("\xff\xda") >= 10);
        QTest::newRow("10-scan progressive JPEG, 1448 x 1448") << progressive;
        const QByteArray webp = animatedWebp(1448, 1448);
        QVERIFY(webp.size() < 128);
        QTest::newRow("animated WebP, 1448 x 1448") << webp;
    }
    void largePicturesAreDecodedInTheProcess()
    {
        QFETCH(QByteArray, picture);
        const ReadNotes read = readNotes(pictureIn(picture) + pictureIn(picture));
        // The second is past the budget.
        QCOMPARE(read.pictures.size(), 1);
        QCOMPARE(read.pictures.at(0).size(), QSize(1448, 1448));
        QVERIFY(read.markup.contains(QLatin1String("<img src=\"notes-picture:1\">")));
    }

    // A new read ends the one under way: one answer, the last one's.
    void aNewReadEndsTheOneUnderWay()
    {
        NotesReader reader;
        QSignalSpy done(&reader, &NotesReader::done);
        reader.read("<p>" + QByteArray("<b>").repeated(40000) + QByteArray(800 * 1024, 'x'), "text/html", false);
        QVERIFY(reader.reading());
        reader.read("<p>second", "text/html", false);
        QVERIFY(done.wait(int(kNotesReadMs)));
        // The first was ended, not left to run to its bound beside the second.
        QCOMPARE(runningReaders(), 0);
        QTest::qWait(200);
        QCOMPARE(done.size(), 1);
        QVERIFY(done.at(0).at(0).value<ReadNotes>().markup.contains(QLatin1String("second")));
        QVERIFY(!reader.reading());
        reader.read("<p>third", "text/html", false);
        reader.cancel();
        QTest::qWait(500);
        QCOMPARE(done.size(), 1);
    }

    // Without its process (gone, or no process to be had), the notes show nothing, at once.
    void withoutItsProcessTheNotesAreEmptyAtOnce()
    {
        if (qEnvironmentVariableIsSet("NOTES_TEST_ALONE")) {
            QVERIFY(!QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/zoka-restolo-notes")));
            QElapsedTimer elapsed;
            elapsed.start();
            const ReadNotes read = readNotes("<p>notes");
            QVERIFY(read.markup.isEmpty());
            QVERIFY(elapsed.elapsed() < kAtOnceMs);
            return;
        }
        // This test program alone in a folder: no reading process beside it.
        QTemporaryDir folder;
        const QString copy = folder.filePath(QStringLiteral("tst_notesreader"));
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        QProcess alone;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NOTES_TEST_ALONE"), QStringLiteral("1"));
        alone.setProcessEnvironment(env);
        alone.setProcessChannelMode(QProcess::ForwardedChannels);
        alone.start(copy, {QStringLiteral("withoutItsProcessTheNotesAreEmptyAtOnce")});
        QVERIFY(alone.waitForFinished(60000));
        QCOMPARE(alone.exitCode(), 0);
    }

    // The answer is trusted in nothing: a length or a size past the program's bounds, or bytes left over,
    // and it is no answer.
    void malformedAnswersAreRefused_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("taken");
        const QByteArray good = NotesAnswer::encode({QStringLiteral("<p>x</p>"), {filled(2, 2, Qt::red)}});
        QTest::newRow("as written") << good << true;
        QTest::newRow("a byte more") << good + 'x' << false;
        QTest::newRow("a byte less") << good.chopped(1) << false;
        QTest::newRow("no magic") << QByteArray("XX") + good.mid(2) << false;
        QByteArray longMarkup = good;
        qToLittleEndian<quint32>(0xfffffff0u, longMarkup.data() + 8);
        QTest::newRow("markup past the end") << longMarkup << false;
        QByteArray wide = good;
        qToLittleEndian<quint32>(0x10000u, wide.data() + 8 + 4 + 8 + 4);
        QTest::newRow("a picture wider than its pixels") << wide << false;
        QTest::newRow("a picture past the budget")
            << NotesAnswer::encode({QStringLiteral("<p>x</p>"), {filled(1500, 1500, Qt::red)}}) << false;
        QTest::newRow("pictures past their count")
            << NotesAnswer::encode({QStringLiteral("<p>x</p>"),
                                    QList<QImage>(NotesAnswer::kMostPictures + 1, filled(1, 1, Qt::red))})
            << false;
    }
    void malformedAnswersAreRefused()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, taken);
        const std::optional<ReadNotes> notes = NotesAnswer::decode(answer);
        QCOMPARE(notes.has_value(), taken);
        if (taken) {
            QCOMPARE(notes->markup, QStringLiteral("<p>x</p>"));
            QCOMPARE(notes->pictures.size(), 1);
            QCOMPARE(notes->pictures.at(0).pixelColor(1, 1), QColor(Qt::red));
        }
    }

    // What laying the notes out costs the view is bounded whatever their shape: script or direction that
    // changes at every letter, CJK among Latin, letters and digits, marks, isolates, words joined by no-break
    // spaces. Such notes show their start and say that they were cut; the markup passes the program's own
    // check, which refuses markup past the cost. A table of more blocks than one may hold goes in as
    // paragraphs, and an ordered list of thousands in parts: both show whole. Before, 1 MB of "a\u0431" took
    // half a second a step of the view, and the table 10,240 blocks laid out at once.
    void layoutCostIsBoundedWhateverTheShape_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("cut");
        addCostlyNoteShapes();
        QTest::newRow("5,000 ordered items") << orderedItems(5000) << false;
        QTest::newRow("58,000 runs") << "<p>" + QByteArray("<i>x</i> ").repeated(58000) << true;
    }
    void layoutCostIsBoundedWhateverTheShape()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, cut);
        const ReadNotes read = readNotes("<p>Notes start</p>" + body + "<p>end of notes</p>");
        // Empty when the program's check refused it.
        QVERIFY(!read.markup.isEmpty());
        QCOMPARE(read.cut, cut);
        const auto document = imported(read.markup);
        const QString text = document->toPlainText();
        QVERIFY2(text.startsWith(QLatin1String("Notes start")), qPrintable(text.left(40)));
        QCOMPARE(text.endsWith(QLatin1String("end of notes")), !cut);
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            if (QTextTable* table = QTextCursor(block).currentTable())
                QVERIFY2(table->rows() * table->columns() <= NotesMarkup::kBounds.tableBlocks, "a table of many blocks");
    }

    // An ordered list longer than the parts it goes in keeps counting on: its items are numbered from one
    // to the last, and none twice.
    void longOrderedListsKeepTheirNumbers()
    {
        QByteArray items = "<ol>";
        for (int i = 1; i <= 600; ++i)
            items += "<li>item " + QByteArray::number(i);
        const auto document = imported(readNotes(items + "</ol><ol><li>again</ol>").markup);
        QStringList shown;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            if (!block.text().isEmpty())
                shown << (block.textList() && block.textList()->format().style() != QTextListFormat::ListStyleUndefined
                              ? block.textList()->itemText(block) + block.text()
                              : block.text());
        QCOMPARE(shown.size(), 601);
        for (int i = 1; i <= 600; ++i)
            QCOMPARE(shown.at(i - 1), QStringLiteral("%1. item %1").arg(i));
        QCOMPARE(shown.last(), QStringLiteral("1.again"));
    }

    // Qt's importer is given no markup past its bounds, whatever the reading process answers: it crashes on
    // 3,000 nested tables and takes minutes over 100,000 nested lists. Each bound is taken, and a step past
    // it refused.
    void markupPastTheImportersBoundsIsRefused_data()
    {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<bool>("taken");
        const auto nested = [](const char* open, const char* close, int depth, const QString& inner = QStringLiteral("x")) {
            return QString::fromLatin1(open).repeated(depth) + inner + QString::fromLatin1(close).repeated(depth);
        };
        QTest::newRow("3,000 nested tables") << nested("<table><tr><td>", "</td></tr></table>", 3000) << false;
        QTest::newRow("100,000 nested lists") << nested("<ul><li>", "</li></ul>", 100000) << false;
        QTest::newRow("a table in a table")
            << nested("<table><tr><td>", "</td></tr></table>", 1, nested("<table><tr><td>", "</td></tr></table>", 1)) << false;
        QTest::newRow("a table after a table") << nested("<table><tr><td>", "</td></tr></table>", 1).repeated(2) << true;
        QTest::newRow("elements as deep as the bound") << nested("<div>", "</div>", NotesAnswer::kDeepestMarkup) << true;
        QTest::newRow("one deeper") << nested("<div>", "</div>", NotesAnswer::kDeepestMarkup + 1) << false;
        QTest::newRow("inline elements one deeper") << nested("<b>", "</b>", NotesAnswer::kDeepestMarkup + 1) << false;
        QTest::newRow("as many blocks as the bound") << QStringLiteral("<p>x</p>").repeated(NotesAnswer::kMostBlocks) << true;
        QTest::newRow("one more") << QStringLiteral("<p>x</p>").repeated(NotesAnswer::kMostBlocks + 1) << false;
        QTest::newRow("one more, as items") << QStringLiteral("<li>x</li>").repeated(NotesAnswer::kMostBlocks + 1) << false;
        QTest::newRow("emphasis, as often") << QStringLiteral("<b>x</b>").repeated(NotesAnswer::kMostBlocks + 1) << true;
        QTest::newRow("links, as often") << QStringLiteral("<a href=\"https://example.com/\">x</a>").repeated(NotesAnswer::kMostBlocks + 1)
                                         << true;
        const int lines = NotesAnswer::kMostBlocks;
        QTest::newRow("line breaks") << "<p>" + QStringLiteral("x<br>").repeated(lines) + "</p>" << false;
        QTest::newRow("rules") << QStringLiteral("<hr>").repeated(lines + 1) << false;
        QTest::newRow("U+2029") << "<p>" + QStringLiteral("x\u2029").repeated(lines) + "</p>" << false;
        QTest::newRow("U+2028") << "<p>" + QStringLiteral("x\u2028").repeated(lines) + "</p>" << false;
        QTest::newRow("U+FDD0") << "<p>" + QStringLiteral("x\uFDD0").repeated(lines) + "</p>" << false;
        QTest::newRow("line ends") << "<pre>" + QStringLiteral("x\n").repeated(lines) + "</pre>" << false;
        QTest::newRow("carriage returns alone") << "<pre>" + QStringLiteral("\r").repeated(lines + 1) + "</pre>" << false;
        // Line starts alone, short of the longest block even were they no line starts.
        QTest::newRow("U+2028 alone") << "<p>" + QStringLiteral("\u2028").repeated(lines + 1) + "</p>" << false;
        QTest::newRow("U+FDD0 alone") << "<p>" + QStringLiteral("\uFDD0").repeated(lines + 1) + "</p>" << false;
        QTest::newRow("rules, more than the depth") << QStringLiteral("<hr>").repeated(NotesAnswer::kDeepestMarkup + 1) << true;
        QTest::newRow("pictures, as many") << QStringLiteral("<img src=\"notes-picture:1\">").repeated(lines + 1) << true;
        QTest::newRow("a block as long as the bound") << "<p>" + QString(NotesAnswer::kLongestBlock, u'w') + "</p>" << true;
        QTest::newRow("one character longer") << "<p>" + QString(NotesAnswer::kLongestBlock + 1, u'w') + "</p>" << false;
        const QString longest(NotesAnswer::kLongestBlock, u'w');
        QTest::newRow("blocks each as long as the bound") << "<p>" + longest + "</p><p>" + longest + "</p>" << true;
        QTest::newRow("lines each as long as the bound") << "<p>" + longest + "<br>" + longest + "</p>" << true;
        QTest::newRow("references are a character each")
            << "<p>" + QStringLiteral("&amp;").repeated(NotesAnswer::kLongestBlock) + "</p>" << true;
        QTest::newRow("an element closed and not opened") << QStringLiteral("</div><p>x</p>") << false;
        QTest::newRow("a tag that does not end") << QStringLiteral("<p>x</p><p") << false;
        // Tags as Qt's importer reads them: in any case. Before, 21 nested tables in capitals passed, and laid
        // out in 27 s.
        QTest::newRow("elements in capitals") << QStringLiteral("<P>x</P><UL><LI><B>y</B></LI></UL>") << true;
        QTest::newRow("tables nested, in capitals") << nested("<TABLE><TR><TD>", "</TD></TR></TABLE>", 21) << false;
        QTest::newRow("a table in a table, in mixed case")
            << nested("<table><tr><td>", "</td></tr></table>", 1, nested("<Table><tr><td>", "</td></tr></Table>", 1)) << false;
        QTest::newRow("a table closed more often than opened")
            << QStringLiteral("</table></table>") + nested("<table><tr><td>", "</td></tr></table>", 2) << false;
        QTest::newRow("a name ended by a line end") << QStringLiteral("<p>x</p><table\n><tr><td>y</td></tr></table>") << false;
        QTest::newRow("an element of no notes") << QStringLiteral("<p><span style=\"font-size:400pt\">x</span></p>") << false;
        QTest::newRow("a value in single quotes") << QStringLiteral("<p><a href='>'>x</a></p>") << false;
        QTest::newRow("a quote in a double-quoted link") << QStringLiteral("<p><a href=\"https://example.com/it's\">x</a></p>")
                                                      << true;
        // References only where they are ones: the importer reads "&<table>;" as an ampersand and a table.
        // Before, the check skipped to the ';' and 3,000 nested tables passed, crashing Qt's layout.
        QTest::newRow("ampersands before tags") << QStringLiteral("&<table>;&<tr><td>;").repeated(3000) << false;
        QTest::newRow("a reference of another kind") << QStringLiteral("<p>&hellip;</p>") << false;
        QTest::newRow("every reference written") << QStringLiteral("<p>&lt;&gt;&amp;&quot;</p>") << true;
        // Items in one list, ordered or not: the importer takes time in the square of a list's items.
        const auto list = [](const char* tag, int items) {
            return QStringLiteral("<%1>").arg(QLatin1String(tag)) + QStringLiteral("<li>x</li>").repeated(items)
                + QStringLiteral("</%1>").arg(QLatin1String(tag));
        };
        QTest::newRow("items in a list, as many as the bound") << list("ul", NotesAnswer::kMostListItems) << true;
        QTest::newRow("one more") << list("ul", NotesAnswer::kMostListItems + 1) << false;
        QTest::newRow("one more, ordered") << list("ol", NotesAnswer::kMostListItems + 1) << false;
        QTest::newRow("lists of as many, one after another") << list("ol", NotesAnswer::kMostListItems).repeated(3) << true;
        // Blocks in one table: it is laid out at once.
        const QString paragraphs = QStringLiteral("<p>x</p>").repeated(NotesAnswer::kMostTableBlocks);
        QTest::newRow("blocks in a table past the bound")
            << nested("<table><tr><td>", "</td></tr></table>", 1, paragraphs) << false;
        QTest::newRow("as many blocks outside a table") << paragraphs << true;
        // What laying the markup out costs: letters of one script as far as the cost allows, and as many
        // changing script or direction at every letter, with marks, or between isolates.
        const auto blocks = [](const QString& unit, qsizetype characters) {
            const QString block = unit.repeated(8000 / unit.size());
            return ("<p>" + block + "</p>").repeated(characters / block.size());
        };
        const qsizetype most = NotesAnswer::kMostLayoutCost * 9 / 10;
        QTest::newRow("letters, within the cost") << blocks(QStringLiteral("ab"), most) << true;
        QTest::newRow("Latin and Cyrillic alternating") << blocks(QStringLiteral("a\u0431"), most / 4) << false;
        QTest::newRow("right to left and left to right") << blocks(QStringLiteral("a\u05d0"), most / 4) << false;
        QTest::newRow("CJK and Latin") << blocks(QStringLiteral("a\u4e2d"), most / 4) << false;
        QTest::newRow("numbers among right-to-left letters") << blocks(QStringLiteral("\u05d01"), most / 4) << false;
        QTest::newRow("marks") << blocks("a" + QString(32, QChar(0x301)), most / 2) << false;
        QTest::newRow("isolates") << blocks(QStringLiteral("\u2067a\u2069b"), most / 4) << false;
        QTest::newRow("cells") << nested("<table>", "</table>", 1, ("<tr>" + QStringLiteral("<td>x</td>").repeated(48) + "</tr>").repeated(48))
                               << false;
        QTest::newRow("emphasis") << ("<p>" + QStringLiteral("<b>x</b>").repeated(1000) + "</p>").repeated(most / 8000) << false;
    }
    void markupPastTheImportersBoundsIsRefused()
    {
        QFETCH(QString, markup);
        QFETCH(bool, taken);
        QCOMPARE(NotesAnswer::decode(NotesAnswer::encode({markup, {}})).has_value(), taken);
    }
};

QTEST_MAIN(NotesReaderTest)
#include "tst_notesreader.moc"

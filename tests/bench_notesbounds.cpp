// Benchmark, not a test: what release notes at the bounds of their markup cost in the program. Each case
// is read as the reading process reads it (the rebuild, in this process), imported by Qt into a text
// browser's document and laid out at the view's width; it reports the rebuild, the import and the whole
// layout in this thread's processor time, the blocks built, and the growth of the resident set (the
// pictures, at their budget, included where the case has them). Then shapes whose layout costs by their
// scripts, directions, marks and table blocks, 1 MB each; and, as markup given to the view as it stands,
// tables nested to a depth, by shape (the program's check lets no table into another).
//   bench_notesbounds            (offscreen unless QT_QPA_PLATFORM is set)
#include "update/NotePictures.h"
#include "update/NotesMarkup.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPixmap>
#include <QTextBrowser>
#include <QTextDocument>
#include <cstdio>
#include <ctime>
#include <functional>
#include <malloc.h>

namespace {
double threadMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double residentMiB()
{
    // malloc_trim hands freed heap back to the system first, so the figure shows only what is
    // still held.
    malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    statm.open(QIODevice::ReadOnly);
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second statm field is resident pages, counted here as 4096 bytes each: for example,
    // 25,600 pages gives 100 MiB.
    return fields.value(1).toDouble() * 4096 / (1024.0 * 1024.0);
}

QByteArray table(int columns, int rows)
{
    // Every cell holds the same text; for example, 64 x 64 gives 4,096 cells in one table.
    QByteArray html = "<table>";
    for (int r = 0; r < rows; ++r) {
        html += "<tr>";
        for (int c = 0; c < columns; ++c)
            html += "<td>cell text here</td>";
        html += "</tr>";
    }
    return html + "</table>";
}

QByteArray budgetPicture()
{
    // A solid fill makes the PNG small while the decoded image stays large: 1448 x 1448 x 4 bytes
    // is about 8.0 MiB.
    QImage picture(1448, 1448, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(picture);
    return "<p><img src=\"data:image/png;base64," + buffer.data().toBase64() + "\"></p>";
}

void measure(const char* name, const QByteArray& notes)
{
    // Taken before the block opens, and the block ends after every object is gone, so no case
    // carries memory into the next.
    const double before = residentMiB();
    {
        QList<QImage> pictures;
        // Each case starts with the whole picture budget.
        qint64 left = NotePictures::kBudget;
        double at = threadMs();
        // The callback returns the 1-based number of a stored picture, or 0 when decoding fails.
        // These numbers match the notes-picture:N resources added below.
        const QString markup = NotesMarkup::fromHtml(QString::fromUtf8(notes), [&](const QByteArray& bytes) {
                                   const QImage picture = NotePictures::decode(bytes, left);
                                   if (picture.isNull())
                                       return 0;
                                   pictures.append(picture);
                                   return int(pictures.size());
                               });
        const double rebuild = threadMs() - at;
        QTextBrowser browser;
        browser.resize(560, 238);
        browser.show();
        // The document is owned by the browser, so it is freed with the browser at the end of the
        // block.
        auto* document = new QTextDocument(&browser);
        for (int i = 0; i < pictures.size(); ++i)
            document->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("notes-picture:%1").arg(i + 1)),
                                  pictures.at(i));
        // The list's own hold on the pictures is dropped before the memory is read, leaving only
        // what the document keeps.
        pictures.clear();
        at = threadMs();
        document->setHtml(markup);
        const double import = threadMs() - at;
        at = threadMs();
        document->setTextWidth(browser.viewport()->width());
        // Asking for the size forces the whole layout now, inside the timed span, instead of
        // leaving it for later.
        document->documentLayout()->documentSize();
        document->size();
        const double layout = threadMs() - at;
        // The document is given to the view only after timing, so the view's own relayout is not
        // counted as layout.
        browser.setDocument(document);
        QApplication::processEvents();
        // A screenful drawn, as the view draws it after its first step.
        QPixmap screen(browser.viewport()->size());
        at = threadMs();
        browser.viewport()->render(&screen);
        const double paint = threadMs() - at;
        // Read while the browser and document still live, so the growth includes them and any
        // pictures.
        const double after = residentMiB();
        std::printf("%-44s %8lld B in  %7lld chars of markup  %6d blocks  rebuild %7.1f ms  import %7.1f ms  "
                    "layout %7.1f ms  paint %6.1f ms  +%.1f MiB\n",
                    name, qlonglong(notes.size()), qlonglong(markup.size()), document->blockCount(), rebuild, import,
                    layout, paint, after - before);
        std::fflush(stdout);
    }
}
} // namespace

// Markup as it stands, imported and laid out at the view's width: the layout's processor time.
void measureMarkup(const char* name, const QString& markup)
{
    QTextBrowser browser;
    browser.resize(560, 238);
    browser.show();
    auto* document = new QTextDocument(&browser);
    document->setHtml(markup);
    // Import is outside the timed span; only the layout at the view's width is measured.
    const double at = threadMs();
    document->setTextWidth(browser.viewport()->width());
    document->documentLayout()->documentSize();
    const double layout = threadMs() - at;
    std::printf("%-44s %6d blocks  layout %8.1f ms\n", name, document->blockCount(), layout);
    std::fflush(stdout);
}

QString nestedTables(int depth, int columns)
{
    // The first cell of each row holds the next level down, and a level's cells appear in both its
    // rows. Depth d therefore holds 2^d innermost words in 2^d - 1 tables; for example, depth 8
    // gives 255 tables.
    if (depth == 0)
        return QStringLiteral("deep");
    QString cells;
    for (int c = 0; c < columns; ++c)
        cells += QStringLiteral("<td>") + (c == 0 ? nestedTables(depth - 1, columns) : QStringLiteral("x")) + QStringLiteral("</td>");
    return QStringLiteral("<table border=\"1\"><tr>") + cells + QStringLiteral("</tr><tr>") + cells + QStringLiteral("</tr></table>");
}

QByteArray oneMegabyte(const QString& unit)
{
    const QByteArray bytes = unit.toUtf8();
    return "<p>Notes start</p><p>" + bytes.repeated(1000000 / bytes.size()) + "<p>end of notes</p>";
}

int main(int argc, char* argv[])
{
    // Runs without a display unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    measure("16 x 16 table", table(16, 16));
    measure("32 x 32 table", table(32, 32));
    measure("64 x 64 table", table(64, 64));
    QByteArray items = "<ul>";
    // The list items are left unclosed, so Qt's importer has to close each one itself.
    for (int i = 0; i < 5000; ++i)
        items += "<li>Fixed issue number " + QByteArray::number(i) + " in the timer window";
    measure("5,000 list items", items + "</ul>");
    QByteArray moreItems = "<ul>";
    for (int i = 0; i < 20000; ++i)
        moreItems += "<li>Fixed issue number " + QByteArray::number(i) + " in the timer window";
    measure("20,000 list items (past the block bound)", moreItems);
    measure("45,000 <p>x", QByteArray("<p>x").repeated(45000));
    QByteArray links = "<p>";
    for (int i = 0; i < 1000; ++i)
        links += "<a href=\"https://example.com/" + QByteArray::number(i) + "\">link " + QByteArray::number(i) + "</a> ";
    measure("1,000 links in one paragraph", links);
    measure("1,500 <b>b</b> <i>i</i>", QByteArray("<b>b</b> <i>i</i>").repeated(1500));
    measure("12,000 runs <b>b</b>", QByteArray("<b>b</b> ").repeated(12000));
    QByteArray words;
    // Builds just over 1000 KiB from 97 distinct words, repeating in turn.
    for (int i = 0; words.size() < 1000 * 1024; ++i)
        words += "word" + QByteArray::number(i % 97) + ' ';
    measure("1 MiB of words in one paragraph", "<p>" + words);
    // Each "word5 " becomes a line break, one per cycle of 97 words; words like "word50" are left
    // alone because a digit follows.
    measure("1 MiB of words, one <br> a 60", "<p>" + words.replace("word5 ", "word5<br>"));
    measure("a picture at the budget", budgetPicture());
    measure("a picture at the budget, 1 MiB of words", budgetPicture() + "<p>" + words.first(900 * 1024));
    measure("a picture at the budget, 12,000 <p>x", budgetPicture() + QByteArray("<p>x").repeated(12000));
    QByteArray longItems = budgetPicture() + "<ul>";
    for (int i = 0; i < 13000; ++i)
        longItems += "<li><b>Fixed</b> issue number " + QByteArray::number(i) + " in the <i>timer</i> window";
    measure("a picture at the budget, 12,000 items, runs", longItems);
    measure("a picture at the budget, 6 tables of 64 x 32", budgetPicture() + table(64, 32).repeated(6));
    measure("1 MB of Latin and Cyrillic alternating", oneMegabyte(QStringLiteral("a\u0431")));
    measure("1 MB of Latin and Hebrew alternating", oneMegabyte(QStringLiteral("a\u05d0")));
    measure("1 MB of CJK and Latin", oneMegabyte(QStringLiteral("a\u4e2d")));
    measure("1 MB of Latin and digits", oneMegabyte(QStringLiteral("a1")));
    measure("1 MB of letters with 32 marks each", oneMegabyte("a" + QString(32, QChar(0x301))));
    measure("1 MB of letters between isolates", oneMegabyte(QStringLiteral("\u2067a\u2069b")));
    measure("1 MB of words joined by no-break spaces", oneMegabyte(QStringLiteral("word\u00a0")));
    measure("1 MB of every shape, a paragraph each",
            [] {
                QByteArray all;
                for (const QString& unit : {QStringLiteral("a\u0431"), QStringLiteral("a\u05d0"), QStringLiteral("a\u4e2d"),
                                            QStringLiteral("a1"), "a" + QString(32, QChar(0x301)), QStringLiteral("\u2067a\u2069b")})
                    all += "<p>" + unit.toUtf8().repeated(160000 / unit.toUtf8().size());
                return all;
            }());
    measure("a 16 x 64 table, ten paragraphs a cell",
            "<table>" + ("<tr>" + ("<td>" + QByteArray("<p>x").repeated(10)).repeated(16)).repeated(64) + "</table>");
    QByteArray ordered = "<ol>";
    for (int i = 0; i < 11000; ++i)
        ordered += "<li>item " + QByteArray::number(i);
    measure("11,000 ordered items", ordered + "</ol>");
    // Each flag is two regional-indicator characters of 4 UTF-8 bytes each, so 2,000 flags add
    // 16,000 bytes.
    measure("ab and 2,000 flags", "<p>ab" + QStringLiteral("\U0001F1FA\U0001F1F8").repeated(2000).toUtf8());
    for (const int depth : {2, 4, 6, 8})
        for (const int columns : {1, 4}) {
            const QByteArray name = "tables nested " + QByteArray::number(depth) + " deep, 2 rows of " + QByteArray::number(columns);
            // Passed straight to Qt, without the program's rebuild, so the nested tables reach the
            // layout as written.
            measureMarkup(name.constData(), nestedTables(depth, columns));
        }
    return 0;
}

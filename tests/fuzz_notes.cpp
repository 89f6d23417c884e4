// Rebuilds release notes from the allow-list and has Qt's importer build and lay out the markup, for
// every input: files named on the command line, or notes put together from a dictionary of the tags
// that build lists, tables and paragraphs into one another, now and then one of them many times over
// (long words and lines, deep nesting, runs of emphasis, breaks and separators). Run under valgrind it
// shows any bad read in the importer's list and table code; a crash, a hang, or markup the program
// would refuse (update/NotesAnswer) stops it.
//   fuzz_notes [--count N] [--seed S] [--save DIR] [FILE...]
#include "update/NotesAnswer.h"
#include "update/NotesMarkup.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTextDocument>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

namespace {
const char* const kTokens[] = {
    "<ul>", "</ul>", "<ol>", "</ol>", "<li>", "</li>", "<hr>", "<p>", "</p>", "<table>", "</table>", "<tr>",
    "</tr>", "<td>", "</td>", "<th>", "</th>", "<tbody>", "<caption>", "<b>", "</b>", "<i>", "</i>", "<u>",
    "<code>", "</code>", "<a href=\"https://example.com/a?b=1&c=2\">", "<a href=\"javascript:x\">",
    "<a href='file:///etc'>", "</a>", "<img src=\"data:image/png;base64,iVBORw0KGgo=\">",
    "<img src=\"x.png\">", "<pre>", "</pre>", "<br>", "<h1>", "</h1>", "<h3>", "<div>", "</div>",
    "<blockquote>", "</blockquote>", "<dl><dt>t<dd>", "<span style=\"x\">", "<script>x</script>", "<svg>",
    "<math>", "<template>", "<select>", "<plaintext>", "<font color=red>", "x", "word ", "two words ", " ",
    "\n", "\t", "&amp;", "&lt;b&gt;", "&#x202e;", "&#x2067;", "&#x202c;", "&#x2069;", "&#0;", "&#x85;",
    "<!-- c -->", "<!DOCTYPE html>", "<html>", "<body>", "<head><title>t</title></head>", "\xe2\x80\xae",
    "<li><hr>", "<td><table><tr><td>", "</table>after", "<ul><li><hr>x<ol><li>q</ol><li>y</ul>",
    "<dl><dt>", "<dd>", "</dl>", "<h2>", "</h2>", "<th>", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xcc\x81",
    "\xe2\x80\x8d", "\xe0\xa4\x95\xe0\xa5\x8d", "\xef\xb7\x90", "\r\n",
};

// Tokens that make shapes when repeated: a word, a run of emphasis, a line, nesting.
const char* const kRepeated[] = {"w", "<b>w</b><i>w</i>", "w<br>", "\xe2\x80\xa9", "\xcc\x81", "<div>", "<ul><li>",
                                 "<table><tr><td>", "<blockquote>", "<p>x", "<b>", "word "};

QByteArray generated(QRandomGenerator& random)
{
    QByteArray notes;
    const int tokens = 1 + int(random.bounded(80));
    for (int i = 0; i < tokens; ++i) {
        if (random.bounded(16) == 0)
            notes += QByteArray(kRepeated[random.bounded(int(std::size(kRepeated)))]).repeated(1 + int(random.bounded(1500)));
        else
            notes += kTokens[random.bounded(int(std::size(kTokens)))];
    }
    return notes;
}

[[noreturn]] void refused(const QByteArray& notes, const char* what)
{
    std::fprintf(stderr, "%s for notes of %lld bytes: %s\n", what, qlonglong(notes.size()), notes.left(200).constData());
    std::abort();
}

// The notes rebuilt, imported into a document no view shows, and laid out.
void run(const QByteArray& notes)
{
    int pictures = 0;
    const QString markup = NotesMarkup::fromHtml(QString::fromUtf8(notes), [&pictures](const QByteArray&) { return ++pictures; });
    const QString text = NotesMarkup::fromText(QString::fromUtf8(notes));
    if (!NotesAnswer::withinBounds(markup) || !NotesAnswer::withinBounds(text))
        refused(notes, "markup past the importer's bounds");
    QTextDocument document;
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (int i = 1; i <= pictures; ++i)
        document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("notes-picture:%1").arg(i)), picture);
    document.setHtml(markup);
    document.setTextWidth(300);
    document.size();
    document.toPlainText();
    if (document.blockCount() > NotesMarkup::kBounds.blocks + 8)
        refused(notes, "blocks past their bound");
    // And as plain text.
    QTextDocument plain;
    plain.setHtml(text);
    plain.setTextWidth(300);
    plain.size();
}
} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    int count = 1000;
    quint32 seed = 1;
    QString save;
    while (!arguments.isEmpty() && arguments.first().startsWith(QLatin1String("--"))) {
        const QString option = arguments.takeFirst();
        const QString value = arguments.isEmpty() ? QString() : arguments.takeFirst();
        if (option == QLatin1String("--count"))
            count = value.toInt();
        else if (option == QLatin1String("--seed"))
            seed = value.toUInt();
        else if (option == QLatin1String("--save"))
            save = value;
    }
    int ran = 0;
    for (const QString& path : arguments) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 2;
        }
        run(file.readAll());
        ++ran;
    }
    if (arguments.isEmpty()) {
        QRandomGenerator random(seed);
        for (int i = 0; i < count; ++i) {
            const QByteArray notes = generated(random);
            if (!save.isEmpty()) {
                QFile file(QDir(save).filePath(QStringLiteral("notes-%1.html").arg(i)));
                if (file.open(QIODevice::WriteOnly))
                    file.write(notes);
            }
            run(notes);
            ++ran;
        }
    }
    std::printf("%d notes rebuilt, imported and laid out\n", ran);
    return 0;
}

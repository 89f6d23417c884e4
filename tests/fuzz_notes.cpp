// Rebuilds release notes from the allow-list and has Qt's importer build and lay out the markup, for
// every input: files named on the command line, or notes put together from a dictionary of the tags
// that build lists, tables and paragraphs into one another, now and then one of them many times over
// (long words and lines, deep nesting, runs of emphasis, breaks and separators), in the encodings a byte
// order mark, a <meta> or the header names, with bytes no encoding holds whole among them. Run under
// valgrind it shows any bad read in the decoders or the importer's list and table code; a crash, a hang,
// a decoded text that is not whole UTF-16, or markup the program would refuse (update/NotesAnswer) stops it.
//   fuzz_notes [--count N] [--seed S] [--save DIR] [FILE...]
#include "update/NotesAnswer.h"
#include "update/NotesEncoding.h"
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
#include <string_view>

using namespace std::string_view_literals;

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

// What the notes start with: byte order marks and <meta> charsets, well or badly written.
const char* const kStarts[] = {
    "", "", "\xef\xbb\xbf", "\xff\xfe", "\xfe\xff", "<meta charset=shift_jis>", "<meta charset = \"koi8-r\">",
    "<meta charset=utf-16>", "<meta http-equiv=Content-Type content='text/html; charset=iso-2022-jp'>",
    "<meta charset=\"x-user-defined\">", "<!-- <meta charset=big5> --><meta charset=euc-jp>",
    "<meta charset=\"gb18030\"",
    "<meta/charset=\"euc-kr\"/>", "<meta content=\"charset=windows-1258\" http-equiv=content-type>",
};
const char* const kContentTypes[] = {
    "text/html", "text/html", "text/html; charset=utf-16le", "text/html; charset=utf-16be",
    "text/html; charset=x-user-defined", "text/html; charset=euc-jp", "text/html; charset=big5",
    "text/html; charset=gb18030", "text/html; charset=euc-kr", "text/html; charset=iso-2022-jp",
    "text/html; charset=shift_jis", "text/html; charset=windows-1258", "text/html; charset=replacement",
};
// Bytes that no encoding holds whole, or that start something the next bytes may not finish: lone
// surrogates, leads without their trails, escapes and four-byte sequences left open, overlong UTF-8.
const std::string_view kBytes[] = {
    "\x00\xd8"sv, "\x00\xdc"sv, "\xd8\x00"sv, "\xdc\x00"sv, "\x3d\xd8\x00\xde"sv, "\x81"sv, "\x8e"sv,
    "\x8f\xa1"sv, "\x80"sv, "\xa0"sv, "\xff"sv, "\x1b$B"sv, "\x1b(J\\~"sv, "\x1b(I"sv, "\x1b$"sv, "\x1b"sv,
    "!A"sv, "\xa3\xa0"sv, "\xfe\x51"sv, "\x81\x30"sv, "\x81\x30\x81"sv, "\x84\x31\xa4\x39"sv, "\xe1\x80"sv,
    "\xf0\x80\x80"sv, "\xed\xa0\x80"sv, "\xc0\xaf"sv, "\xf4\x90"sv,
};
// Tokens that make shapes when repeated: a word, a run of emphasis, a line, nesting.
const char* const kRepeated[] = {"w", "<b>w</b><i>w</i>", "w<br>", "\xe2\x80\xa9", "\xcc\x81", "<div>", "<ul><li>",
                                 "<table><tr><td>", "<blockquote>", "<p>x", "<b>", "word "};

QByteArray generated(QRandomGenerator& random)
{
    QByteArray notes = kStarts[random.bounded(int(std::size(kStarts)))];
    const int tokens = 1 + int(random.bounded(80));
    for (int i = 0; i < tokens; ++i) {
        const quint32 pick = random.bounded(48);
        if (pick < 3) {
            notes += QByteArray(kRepeated[random.bounded(int(std::size(kRepeated)))]).repeated(1 + int(random.bounded(1500)));
        } else if (pick < 11) {
            const std::string_view bytes = kBytes[random.bounded(int(std::size(kBytes)))];
            notes += QByteArrayView(bytes.data(), qsizetype(bytes.size()));
        } else {
            notes += kTokens[random.bounded(int(std::size(kTokens)))];
        }
    }
    return notes;
}

[[noreturn]] void refused(const QString& text, const char* what)
{
    std::fprintf(stderr, "%s for notes of %lld characters: %s\n", what, qlonglong(text.size()),
                 qPrintable(text.left(200)));
    std::abort();
}

// The notes' bytes as the reading process reads them; a text that is not whole UTF-16 stops the run.
QString decoded(const QByteArray& notes, const QByteArray& contentType, bool cutShort)
{
    const QString text = NotesEncoding::decode(notes, NotesEncoding::sniff(notes, contentType), cutShort);
    if (!QStringView(text).isValidUtf16()) {
        std::fprintf(stderr, "a lone surrogate read from %s as %s\n", notes.toHex().constData(),
                     contentType.constData());
        std::exit(1);
    }
    return text;
}

// The notes rebuilt, imported into a document no view shows, and laid out.
void run(const QString& text)
{
    int pictures = 0;
    const QString markup = NotesMarkup::fromHtml(text, [&pictures](const QByteArray&) { return ++pictures; });
    const QString plainMarkup = NotesMarkup::fromText(text);
    if (!NotesAnswer::withinBounds(markup) || !NotesAnswer::withinBounds(plainMarkup))
        refused(text, "markup past the importer's bounds");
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
        refused(text, "blocks past their bound");
    // And as plain text.
    QTextDocument plain;
    plain.setHtml(plainMarkup);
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
        run(decoded(file.readAll(), "text/html", false));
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
            const QByteArray contentType = kContentTypes[random.bounded(int(std::size(kContentTypes)))];
            run(decoded(notes, contentType, random.bounded(2) == 0));
            ++ran;
            // A long run (under valgrind, minutes) shows how far it has come, every tenth of the way.
            if (count >= 100 && ran % (count / 10) == 0)
                std::fprintf(stderr, "%d of %d\n", ran, count);
        }
    }
    std::printf("%d notes decoded, rebuilt, imported and laid out\n", ran);
    return 0;
}

#pragma once
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>

// Release notes read by an HTML parser made for untrusted pages (gumbo, as browsers read HTML) and
// rebuilt from an allow-list into markup of our own for Qt's importer: headings, paragraphs, line
// breaks, lists, emphasis, pre and code, simple tables, links to http and https, and pictures from
// data: addresses. Every text is escaped, every element and attribute is ours; the one name taken from
// the notes is a link's target, re-encoded. Elements with no text for a reader (scripts, styles, the
// head, embedded objects) go with their content; any other unknown element adds its text alone.
// The markup is bounded in blocks, table cells, format runs, characters and what laying it out costs the
// view (NotesAnswer::LayoutCost): past a bound the notes end there, between two characters as a reader
// sees them. What the view's layout cannot break is broken here: each block it lays out in one go is short.
namespace NotesMarkup {

struct Bounds {
    int blocks;
    // In one table: a table is laid out at once, so this bounds a step of the view's layout.
    int cells;
    // Changes of emphasis or link: the view lays out and draws each run on its own.
    int runs;
    qsizetype characters;
    // Elements open inside one another; deeper ones add their text alone.
    int depth;
    // What laying the whole out costs the view (NotesAnswer::LayoutCost).
    qint64 layout;
    // Blocks in one table, its cells among them: a table with more goes in as paragraphs.
    int tableBlocks;
};
constexpr Bounds kBounds{12000, 1024, 8000, 256 * 1024, 48, 288 * 1024, 2048};

// What the parser may take for one page of notes: a tree of honest notes is a few times their size.
constexpr size_t kParseMemory = 16 * 1024 * 1024;
// The processor time the parser may take, half of what the reading process has (NoteLimits): a tree
// that does not fit in it or in its memory, of the notes or of their start, leaves the notes read as text.
constexpr int kParseProcessorMs = 1000;

// Takes the bytes of a data: picture; answers the number it goes under (from 1), or 0 when it shows
// nothing.
using Pictures = std::function<int(const QByteArray& bytes)>;

// Links are resolved against base (an http or https address, or none). Notes past the parser's bounds
// show their start, or their text. cut, when given, says whether the notes went on past a bound.
QString fromHtml(const QString& html, const Pictures& pictures, const Bounds& bounds = kBounds, const QUrl& base = QUrl(),
                 bool* cut = nullptr);
QString fromText(const QString& text, const Bounds& bounds = kBounds, bool* cut = nullptr);

// The bytes a data: address carries ("data:image/png;base64,iVBOR..."); empty for any other address.
QByteArray dataPayload(const QString& address);

} // namespace NotesMarkup

#pragma once
#include "update/NotesReader.h"

#include <QByteArray>
#include <QtGlobal>
#include <optional>

// The answer of the notes' reading process, framed: a magic header, the markup in UTF-8, whether the notes
// were cut at a bound, then each picture's width, height, format and pixels, every part length-prefixed
// (little-endian 32 bits). The program trusts none of it: every length and size is checked against its own
// bounds.
namespace NotesAnswer {

// What laying the notes out costs the view, in plain letters: the view lays the whole document out in one
// step when the reader drags to its end, so the whole is held to what one step may take. Changing script
// or direction, or a direction control, starts an item of the layout's own; a mark costs the cluster it is
// held to; a block costs more in a table, which is laid out at once.
class LayoutCost {
public:
    // 40 to 80 ms of the window's processor time on a loaded machine, whatever the shape (BENCHMARKS.md).
    static constexpr qint64 kBudget = 288 * 1024;
    static constexpr int kItem = 16;
    static constexpr int kMark = 8;
    static constexpr int kBlock = 12;
    static constexpr int kTableBlock = 40;
    static constexpr int kCell = 120;
    static constexpr int kRun = 10; // a change of emphasis or link, a picture

    // A character of text; its block's items start anew with each block.
    void character(char32_t c);
    void block(bool inTable);
    void add(qint64 cost) { m_total += cost; }
    qint64 total() const { return m_total; }

private:
    qint64 m_total = 0;
    int m_script = 0;    // of the item under way, once a letter has set it
    int m_direction = 0; // 1 left to right, 2 right to left, 3 a number among right-to-left letters
};

// The most the notes' body may be, as the download bounds it.
constexpr qsizetype kLargestBody = 1024 * 1024;
// The most markup an answer may hold: the markup's bounds in characters and elements, with room.
constexpr qsizetype kLargestMarkup = 8 * 1024 * 1024;
// What Qt's importer is given, whatever the reading process answers: elements nested no deeper than
// this (the importer recurses, and takes time in the square of nested lists), no table in a table (3,000
// nested ones crash it), no more blocks and lines than this, none longer than this. The reading process
// keeps well within each (NotesMarkup).
constexpr int kDeepestMarkup = 64;
constexpr int kMostBlocks = 13000;
// In one table, and items in one list (the importer marks a list's items again as each is added): the
// reading process keeps to half of each.
constexpr int kMostTableBlocks = 4096;
constexpr int kMostListItems = 512;
// What laying the markup out may cost, with room for what the reading process adds past its budget (the
// last cluster and block it began).
constexpr qint64 kMostLayoutCost = LayoutCost::kBudget + LayoutCost::kBudget / 8;
constexpr qsizetype kLongestBlock = 16 * 1024;
constexpr int kMostPictures = 1024;
// The whole answer at its largest: the markup, the pictures' pixel budget and the frames.
qsizetype largest();

QByteArray encode(const ReadNotes& notes);
// Nothing when the answer breaks a rule or a bound.
std::optional<ReadNotes> decode(QByteArrayView answer);
// Whether the markup keeps to the importer's bounds above.
bool withinBounds(QStringView markup);

} // namespace NotesAnswer

#pragma once
#include "update/NotesReader.h"

#include <QByteArray>
#include <optional>

// The answer of the notes' reading process, framed: a magic header, the markup in UTF-8, then each
// picture's width, height, format and pixels, every part length-prefixed (little-endian 32 bits). The
// program trusts none of it: every length and size is checked against its own bounds.
namespace NotesAnswer {

// The most the notes' body may be, as the download bounds it.
constexpr qsizetype kLargestBody = 1024 * 1024;
// The most markup an answer may hold: the markup's bounds in characters and elements, with room.
constexpr qsizetype kLargestMarkup = 8 * 1024 * 1024;
// What Qt's importer is given, whatever the reading process answers: elements nested no deeper than
// this (the importer recurses, and takes time in the square of nested lists), no table in a table (3,000
// nested ones crash it), no more blocks and lines than this, none longer than this. The reading process
// keeps well within each (NotesMarkup).
constexpr int kDeepestMarkup = 64;
constexpr int kMostBlocks = 16000;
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

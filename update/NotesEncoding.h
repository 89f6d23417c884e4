#pragma once
#include <QByteArray>
#include <QString>

// The release notes' bytes read as a browser reads them: a byte order mark first, then the charset of
// the Content-Type, then a <meta> naming one in the first 1024 bytes, else UTF-8. Labels are matched as
// the WHATWG Encoding Standard matches them (ISO-8859-1 and ASCII read as windows-1252), and converted by
// the C library's iconv.
namespace NotesEncoding {

// The encoding a label names, as iconv knows it; empty for a label no browser knows.
QByteArray encodingOf(QByteArrayView label);

// The encoding these notes are read in.
QByteArray sniff(const QByteArray& body, const QByteArray& contentType);

// The text of the bytes in that encoding: a sequence the encoding does not hold reads as U+FFFD, and a
// body cut short ends at its last whole character.
QString decode(const QByteArray& body, const QByteArray& encoding, bool cutShort);

} // namespace NotesEncoding

#pragma once
#include <QColor>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QTextDocument;

// Release notes read by an HTML parser made for untrusted pages (gumbo, as browsers read HTML) and
// rebuilt into a document from an allow-list: headings, paragraphs, line breaks, lists, emphasis,
// pre and code, simple tables, links to http and https, and pictures from data: addresses. Every other
// element is left out with its content where that is no text for a reader (scripts, styles, the head,
// embedded objects), and adds its text alone otherwise; no attribute passes but a link's target and a
// picture's data. Qt's own HTML reader never sees the notes, so nothing in them names a file, a style
// or a tool tip to the view. The notes go in a part at a time, cut between elements, or between words
// of a long text, never inside a tag or a picture.
class RebuiltNotes {
public:
    // Takes a picture's data: address; answers the name it is kept under in the document, or nothing.
    using Pictures = std::function<QString(const QString& address)>;

    RebuiltNotes(const QString& notes, bool html, const QUrl& base, const QColor& link, Pictures pictures);
    ~RebuiltNotes();
    RebuiltNotes(const RebuiltNotes&) = delete;
    RebuiltNotes& operator=(const RebuiltNotes&) = delete;

    // Adds the next part of the notes at the end of the document, about this many characters' worth;
    // false once the notes are all in. Nothing is added while they are being parsed.
    bool addTo(QTextDocument* document, qsizetype characters);
    // Whether the notes are still being parsed (on a thread of their own).
    bool parsing() const;

    // The text without what the view cannot show: control characters (tab and the line ends aside),
    // including the C1 ones a reference may still name (the five that Windows-1252 leaves undefined).
    static QString showable(QString text);

private:
    struct State;
    std::unique_ptr<State> d;
};

#pragma once
#include <QList>
#include <QPoint>
#include <QSyntaxHighlighter>

class QMenu;
class QPlainTextEdit;
class SpellChecker;

// Marks the misspelt words of a document with the desktop's spell-check underline while it is typed.
// Without a dictionary it marks nothing.
class SpellHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    SpellHighlighter(QTextDocument* document, SpellChecker& checker);

    // The words of a text as start and length: runs of letters (an apostrophe inside a word belongs to
    // it); a run that holds a digit or "_" is a name or a number, not a word.
    static QList<std::pair<int, int>> words(const QString& text);

protected:
    void highlightBlock(const QString& text) override;

private:
    SpellChecker& m_checker;
};

// Spell checking for a text area: the underlines while typing, and the misspelt word's suggestions and
// "Add to dictionary" at the top of its context menu. The dictionary is loaded when the area first
// needs it (it takes the focus or holds text while shown), not when the area is made.
namespace SpellCheckArea {

void enable(QPlainTextEdit* area);
// The area's highlighter once it has one.
SpellHighlighter* highlighter(const QPlainTextEdit* area);
// The context menu for a point of the area's viewport; the caller owns it.
QMenu* contextMenu(QPlainTextEdit* area, const QPoint& viewportPos);

} // namespace SpellCheckArea

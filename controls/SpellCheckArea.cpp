/*
 * Adds spell checking to a QPlainTextEdit through a child helper object that the helper functions
 * find again by its object name. The helper creates the highlighter only once the area takes the
 * focus, is shown holding text, or has its text changed while visible. It also takes over the
 * context menu to put the suggestions for a misspelt word and an add-to-dictionary entry at the
 * top. The underlining and the menu both cut text with SpellHighlighter::words, so they agree on
 * where words begin and end.
 */
#include "controls/SpellCheckArea.h"
#include "platform/SpellChecker.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

namespace {
// Caps the number of suggestions shown, however many the checker returns.
constexpr int kMostSuggestions = 8;

bool isApostrophe(QChar c)
{
    // U+2019, the typographic right single quote, is accepted alongside the ASCII apostrophe.
    return c == QLatin1Char('\'') || c == QChar(0x2019);
}

bool isWordPart(QChar c)
{
    // Marks count as word parts, so a letter written with combining accents stays in one word. The
    // underscore counts so that identifiers are taken whole and then skipped.
    return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_');
}

// Shift+F10, the desktop's other key for a context menu (Qt answers the Menu key itself).
bool isMenuShortcut(const QKeyEvent* event)
{
    // The keypad modifier is masked off; Shift with any other modifier, such as Ctrl+Shift+F10,
    // does not match.
    return event->key() == Qt::Key_F10 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

// Attaches the highlighter the first time the area needs it; opens the context menu from the keyboard.
class LazyAttach : public QObject {
public:
    explicit LazyAttach(QPlainTextEdit* area)
        : QObject(area)
        , m_area(area)
    {
        // The object name is how lazyOf finds this helper again, which lets enable add at most one
        // helper to each area.
        setObjectName(QStringLiteral("spellCheckArea"));
        area->installEventFilter(this);
        // Text arriving while the area is visible attaches the highlighter; changes made while it
        // is hidden wait for the Show event.
        connect(area->document(), &QTextDocument::contentsChanged, this, [this] {
            if (m_area->isVisible() && !m_area->document()->isEmpty())
                attach();
        });
        connect(area, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
            QMenu* menu = SpellCheckArea::contextMenu(m_area, pos);
            // popup returns at once, so the menu deletes itself when it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(m_area->viewport()->mapToGlobal(pos));
        });
        // The custom policy makes the area raise customContextMenuRequested, which the lambda
        // above answers.
        area->setContextMenuPolicy(Qt::CustomContextMenu);
    }

    SpellHighlighter* highlighter = nullptr;

    void attach()
    {
        // Only the first call builds the highlighter, which then lives as long as this helper.
        if (highlighter)
            return;
        highlighter = new SpellHighlighter(m_area->document(), SpellChecker::shared());
        highlighter->setParent(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_area)
            return false;
        if (event->type() == QEvent::KeyPress && isMenuShortcut(static_cast<QKeyEvent*>(event))) {
            // As the Menu key does: the menu of the place the text cursor is at.
            const QPoint at = m_area->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, m_area->mapToGlobal(at));
            // The event is sent to the area and then consumed, so Shift+F10 reaches no other
            // handler.
            QCoreApplication::sendEvent(m_area, &menu);
            return true;
        }
        // A focus-in attaches the highlighter even when the text is empty, so typing into a fresh
        // area is checked from the first word.
        if (!highlighter && (event->type() == QEvent::FocusIn
                             || (event->type() == QEvent::Show && !m_area->document()->isEmpty())))
            attach();
        return false;
    }

private:
    QPlainTextEdit* m_area;
};

LazyAttach* lazyOf(const QPlainTextEdit* area)
{
    // Only direct children are searched, so a helper on a text area nested inside this one is not
    // taken for this one's.
    return area->findChild<LazyAttach*>(QStringLiteral("spellCheckArea"), Qt::FindDirectChildrenOnly);
}

// The word of the block around a position in it, as start and length; none when the position is in no word.
std::pair<int, int> wordAt(const QString& text, int position)
{
    for (const auto& [start, length] : SpellHighlighter::words(text)) {
        // The end is inclusive, so a click just after the last letter still counts as inside the
        // word. In "teh cat", positions 0 to 3 give (0, 3).
        if (position >= start && position <= start + length)
            return {start, length};
    }
    return {-1, 0};
}
} // namespace

SpellHighlighter::SpellHighlighter(QTextDocument* document, SpellChecker& checker)
    : QSyntaxHighlighter(document)
    , m_checker(checker)
{
    // A changed dictionary re-marks the whole document.
    connect(&checker, &SpellChecker::dictionaryChanged, this, &QSyntaxHighlighter::rehighlight);
}

QList<std::pair<int, int>> SpellHighlighter::words(const QString& text)
{
    QList<std::pair<int, int>> found;
    const int n = int(text.size());
    int i = 0;
    // For example, in "don't x2y it", the apostrophe joins "don't", and "x2y" holds a digit and is
    // dropped, giving (0, 5) and (10, 2).
    while (i < n) {
        if (!isWordPart(text.at(i))) {
            ++i;
            continue;
        }
        const int start = i;
        bool name = false;
        while (i < n) {
            const QChar c = text.at(i);
            if (isWordPart(c)) {
                name = name || c.isDigit() || c == QLatin1Char('_');
                ++i;
            } else if (isApostrophe(c) && i + 1 < n && text.at(i + 1).isLetter() && i > start) {
                ++i;
            } else {
                break;
            }
        }
        if (!name)
            found.append({start, i - start});
    }
    return found;
}

void SpellHighlighter::highlightBlock(const QString& text)
{
    // Without a dictionary, the block is left unmarked.
    if (!m_checker.isAvailable())
        return;
    QTextCharFormat marked;
    marked.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    marked.setUnderlineColor(Qt::red);
    for (const auto& [start, length] : words(text)) {
        if (m_checker.isMisspelt(text.mid(start, length)))
            setFormat(start, length, marked);
    }
}

namespace SpellCheckArea {

void enable(QPlainTextEdit* area)
{
    if (!lazyOf(area))
        new LazyAttach(area);
}

SpellHighlighter* highlighter(const QPlainTextEdit* area)
{
    const LazyAttach* lazy = lazyOf(area);
    return lazy ? lazy->highlighter : nullptr;
}

QMenu* contextMenu(QPlainTextEdit* area, const QPoint& viewportPos)
{
    QMenu* standard = area->createStandardContextMenu(viewportPos);
    LazyAttach* lazy = lazyOf(area);
    // Areas that were never enabled get the plain standard menu.
    if (!lazy)
        return standard;
    // Opening the menu attaches the highlighter if nothing else has yet.
    lazy->attach();
    SpellChecker& checker = SpellChecker::shared();
    if (!checker.isAvailable())
        return standard;

    const QTextCursor at = area->cursorForPosition(viewportPos);
    const QTextBlock block = at.block();
    // The word under the clicked point decides the entries, not the word at the text cursor.
    const auto [start, length] = wordAt(block.text(), at.positionInBlock());
    if (start < 0)
        return standard;
    const QString word = block.text().mid(start, length);
    if (!checker.isMisspelt(word))
        return standard;

    // The new entries go before the first standard action, with a separator after them; with no
    // standard actions, first is null and they are appended.
    QAction* first = standard->actions().value(0);
    QList<QAction*> ours;
    // Read-only areas get no replacements, only Add to dictionary.
    if (!area->isReadOnly()) {
        // The word's position in the whole document, captured so that each replacement acts later
        // on exactly that range.
        const int from = block.position() + start;
        for (const QString& suggestion : checker.suggestions(word).mid(0, kMostSuggestions)) {
            auto* replace = new QAction(suggestion, standard);
            QObject::connect(replace, &QAction::triggered, area, [area, from, length, word, suggestion] {
                QTextCursor cursor(area->document());
                cursor.setPosition(from);
                cursor.setPosition(from + length, QTextCursor::KeepAnchor);
                if (cursor.selectedText() == word) // unchanged since the menu opened
                    cursor.insertText(suggestion);
            });
            ours << replace;
        }
    }
    auto* add = new QAction(QObject::tr("Add to dictionary"), standard);
    // The connection is tied to the checker, and the lambda holds its own copy of the word.
    QObject::connect(add, &QAction::triggered, &checker, [&checker, word] { checker.addToDictionary(word); });
    ours << add;
    standard->insertActions(first, ours);
    standard->insertSeparator(first);
    return standard;
}

} // namespace SpellCheckArea

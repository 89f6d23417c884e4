#include "update/RebuiltNotes.h"

#include <QFontDatabase>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <ctime>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <gumbo.h>

namespace {
// A paragraph longer than this is broken where the next part joins it: laying out one long paragraph
// costs far more than the same text in several.
constexpr qsizetype kLongestParagraph = 4 * 1024;
// What an element costs in a part, as so many characters of text.
constexpr qsizetype kElementCost = 8;
// A table past these is no simple table: its cells go in as paragraphs.
constexpr int kTableColumns = 64;
constexpr int kTableCells = 4096;
// Lists nested deeper than this are indented no further.
constexpr int kDeepestList = 8;

// What the parser may take for one page of notes: a tree of honest notes is a few times their size,
// while some nestings of elements take gumbo a tenth of a gigabyte and minutes for a mebibyte. Past
// either bound the parse ends, and the notes show nothing.
constexpr size_t kParseMemory = 16 * 1024 * 1024;
constexpr double kParseSeconds = 2.0;

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Every block of memory gumbo takes, chained, so that its tree is freed in one loop at the end:
// gumbo's own freeing walks the tree by recursion, which a deep tree of hostile notes would overrun.
// Each allocation is also where the parse's bounds are checked: past one, the parse is left by a jump
// back to where it started (gumbo is C, and nothing it leaves behind is freed but by this chain).
class Allocations {
public:
    Allocations() = default;
    Allocations(const Allocations&) = delete;
    Allocations& operator=(const Allocations&) = delete;
    ~Allocations()
    {
        for (Header* block = m_head.next; block != &m_head;) {
            Header* next = block->next;
            std::free(block);
            block = next;
        }
    }

    // Where a parse over its bounds goes back to.
    std::jmp_buf over;

    void start() { m_startedAt = threadSeconds(); }

    static void* allocate(void* self, size_t size)
    {
        auto* allocations = static_cast<Allocations*>(self);
        allocations->m_live += size;
        if (allocations->m_live > kParseMemory
            || (++allocations->m_count % 256 == 0 && threadSeconds() - allocations->m_startedAt > kParseSeconds))
            std::longjmp(allocations->over, 1);
        auto* block = static_cast<Header*>(std::malloc(sizeof(Header) + size));
        if (!block)
            std::abort();
        block->size = size;
        Header& head = allocations->m_head;
        block->prev = &head;
        block->next = head.next;
        head.next->prev = block;
        head.next = block;
        return block + 1;
    }
    static void deallocate(void* self, void* pointer)
    {
        if (!pointer)
            return;
        Header* block = static_cast<Header*>(pointer) - 1;
        static_cast<Allocations*>(self)->m_live -= block->size;
        block->prev->next = block->next;
        block->next->prev = block->prev;
        std::free(block);
    }

private:
    struct alignas(16) Header {
        Header* prev;
        Header* next;
        size_t size;
    };
    Header m_head{&m_head, &m_head, 0};
    size_t m_live = 0;
    size_t m_count = 0;
    double m_startedAt = 0;
};

enum class Kind {
    Transparent, // its text alone
    Dropped,     // with all it holds
    Block,
    Quote,
    Paragraph,
    Heading,
    Pre,
    Break,
    Rule,
    List,
    Item,
    Bold,
    Italic,
    Underline,
    Code,
    Link,
    Picture,
    Table,
    Row,
    Cell,
};

Kind kindOf(const GumboNode* node)
{
    if (node->type == GUMBO_NODE_TEMPLATE)
        return Kind::Dropped;
    const GumboElement& element = node->v.element;
    // SVG and MathML name files and styles of their own, and read as no text.
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML)
        return Kind::Dropped;
    switch (element.tag) {
    case GUMBO_TAG_HEAD: case GUMBO_TAG_TITLE: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE:
    case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_NOEMBED: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_FRAME: case GUMBO_TAG_FRAMESET: case GUMBO_TAG_OBJECT: case GUMBO_TAG_EMBED:
    case GUMBO_TAG_APPLET: case GUMBO_TAG_PARAM: case GUMBO_TAG_CANVAS: case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_VIDEO: case GUMBO_TAG_SOURCE: case GUMBO_TAG_TRACK: case GUMBO_TAG_MAP:
    case GUMBO_TAG_AREA: case GUMBO_TAG_BASE: case GUMBO_TAG_LINK: case GUMBO_TAG_META:
    case GUMBO_TAG_INPUT: case GUMBO_TAG_SELECT: case GUMBO_TAG_DATALIST: case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_SVG: case GUMBO_TAG_MATH:
        return Kind::Dropped;
    case GUMBO_TAG_P:
        return Kind::Paragraph;
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
        return Kind::Heading;
    case GUMBO_TAG_DIV: case GUMBO_TAG_SECTION: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER: case GUMBO_TAG_MAIN: case GUMBO_TAG_NAV: case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_CENTER: case GUMBO_TAG_DETAILS: case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_FORM: case GUMBO_TAG_FIELDSET: case GUMBO_TAG_LEGEND: case GUMBO_TAG_CAPTION:
        return Kind::Block;
    case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_DD:
        return Kind::Quote;
    case GUMBO_TAG_PRE: case GUMBO_TAG_LISTING: case GUMBO_TAG_XMP: case GUMBO_TAG_PLAINTEXT:
        return Kind::Pre;
    case GUMBO_TAG_BR:
        return Kind::Break;
    case GUMBO_TAG_HR:
        return Kind::Rule;
    case GUMBO_TAG_UL: case GUMBO_TAG_OL: case GUMBO_TAG_MENU: case GUMBO_TAG_DIR:
        return Kind::List;
    case GUMBO_TAG_LI:
        return Kind::Item;
    case GUMBO_TAG_B: case GUMBO_TAG_STRONG:
        return Kind::Bold;
    case GUMBO_TAG_I: case GUMBO_TAG_EM:
        return Kind::Italic;
    case GUMBO_TAG_U:
        return Kind::Underline;
    case GUMBO_TAG_CODE: case GUMBO_TAG_TT: case GUMBO_TAG_KBD: case GUMBO_TAG_SAMP:
        return Kind::Code;
    case GUMBO_TAG_A:
        return Kind::Link;
    case GUMBO_TAG_IMG: case GUMBO_TAG_IMAGE:
        return Kind::Picture;
    case GUMBO_TAG_TABLE:
        return Kind::Table;
    case GUMBO_TAG_TR:
        return Kind::Row;
    case GUMBO_TAG_TD: case GUMBO_TAG_TH:
        return Kind::Cell;
    default:
        return Kind::Transparent;
    }
}

bool isElement(const GumboNode* node, GumboTag tag)
{
    return node && node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag
        && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

const GumboVector* childrenOf(const GumboNode* node)
{
    if (node->type == GUMBO_NODE_DOCUMENT)
        return &node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
        return &node->v.element.children;
    return nullptr;
}

QString attribute(const GumboNode* node, const char* name)
{
    const GumboAttribute* found = gumbo_get_attribute(&node->v.element.attributes, name);
    return found ? QString::fromUtf8(found->value).trimmed() : QString();
}

// The table a row belongs to, through its section (gumbo puts rows in a tbody).
const GumboNode* tableOfRow(const GumboNode* row)
{
    const GumboNode* parent = row->parent;
    if (isElement(parent, GUMBO_TAG_TBODY) || isElement(parent, GUMBO_TAG_THEAD) || isElement(parent, GUMBO_TAG_TFOOT))
        parent = parent->parent;
    return isElement(parent, GUMBO_TAG_TABLE) ? parent : nullptr;
}

// The rows of a table and the most cells in one, walked through its sections only.
QSize tableSize(const GumboNode* table)
{
    int rows = 0;
    int columns = 0;
    const auto countRow = [&](const GumboNode* row) {
        int cells = 0;
        const GumboVector& children = row->v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            const auto* cell = static_cast<const GumboNode*>(children.data[i]);
            cells += isElement(cell, GUMBO_TAG_TD) || isElement(cell, GUMBO_TAG_TH);
        }
        ++rows;
        columns = qMax(columns, cells);
    };
    const GumboVector& children = table->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (isElement(child, GUMBO_TAG_TR)) {
            countRow(child);
        } else if (isElement(child, GUMBO_TAG_TBODY) || isElement(child, GUMBO_TAG_THEAD)
                   || isElement(child, GUMBO_TAG_TFOOT)) {
            const GumboVector& rowsOf = child->v.element.children;
            for (unsigned j = 0; j < rowsOf.length; ++j)
                if (isElement(static_cast<const GumboNode*>(rowsOf.data[j]), GUMBO_TAG_TR))
                    countRow(static_cast<const GumboNode*>(rowsOf.data[j]));
        }
    }
    return QSize(columns, rows);
}

bool unshowable(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0x7f && c <= 0x9f);
}
} // namespace

// The notes parsed on a thread of their own, so that no step of the event loop waits for the parser:
// gumbo reads a mebibyte in a tenth of a second, and some nestings of elements take it far longer.
// The thread owns its share of this, and frees it if the notes are gone when it ends.
struct Parse {
    Allocations allocations;
    QByteArray utf8; // the tree points into it
    GumboOutput* output = nullptr;
    std::atomic<bool> done = false;
};

struct RebuiltNotes::State {
    // What an open element changed, to be put back when it closes.
    struct Frame {
        const GumboNode* node;
        Kind kind;
        QTextCharFormat chars;
        QTextBlockFormat block;
        bool pre;
    };
    struct List {
        QTextListFormat format;
        QTextList* list = nullptr;
    };

    std::shared_ptr<Parse> parse; // its tree, once parsed
    QUrl base;
    QColor link;
    Pictures pictures;

    bool started = false;
    const GumboNode* next = nullptr;    // the node to enter next
    const GumboNode* leaving = nullptr; // a text node whose text goes in first
    std::vector<Frame> frames;
    std::vector<List> lists;
    int itemPending = -1; // the list the next block starts an item of

    QString text; // text on its way in, from this index
    qsizetype textAt = 0;

    QTextCursor cursor;
    QTextCharFormat chars;
    QTextBlockFormat block;
    bool pre = false;
    bool blockNeeded = true;
    bool spaceBefore = true; // the last thing in was a blank, or nothing
    qsizetype wordRun = 0;   // characters in since the last blank

    const GumboNode* tableNode = nullptr;
    QSize tableCells;
    QTextTable* table = nullptr;
    int row = -1;
    int column = -1;

    void ensureBlock(const QTextBlockFormat* format = nullptr);
    void continueBlock();
    qsizetype insertText(qsizetype room);
    void enter(const GumboNode* node, qsizetype& spent);
    void open(const GumboNode* node, Kind kind, qsizetype& spent);
    void close();
    void leave(const GumboNode* node);
    void textOf(const GumboNode* node);
};

RebuiltNotes::RebuiltNotes(const QString& notes, bool html, const QUrl& base, const QColor& link, Pictures pictures)
    : d(std::make_unique<State>())
{
    d->base = base;
    d->link = link;
    d->pictures = std::move(pictures);
    if (!html) {
        // Plain text keeps its blanks and line ends.
        d->pre = true;
        d->text = showable(notes);
        d->text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        d->text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return;
    }
    // Raw control characters go before parsing too: gumbo would show each as a replacement character.
    // (No reference is read here: those are decoded by the parser, and their text dropped from after.)
    d->parse = std::make_shared<Parse>();
    d->parse->utf8 = showable(notes).toUtf8();
    const auto run = [parse = d->parse] {
        GumboOptions options = kGumboDefaultOptions;
        options.allocator = &Allocations::allocate;
        options.deallocator = &Allocations::deallocate;
        options.userdata = &parse->allocations;
        // The errors are not read: none is kept.
        options.max_errors = 0;
        parse->allocations.start();
        if (setjmp(parse->allocations.over) == 0)
            parse->output = gumbo_parse_with_options(&options, parse->utf8.constData(), size_t(parse->utf8.size()));
        else
            parse->output = nullptr;
        parse->done.store(true, std::memory_order_release);
    };
    try {
        std::thread(run).detach();
    } catch (const std::system_error&) {
        // No thread to be had (a thread limit): parsed here, then.
        run();
    }
}

// The tree goes with the allocations, in one loop, once the parser is done with it.
RebuiltNotes::~RebuiltNotes() = default;

bool RebuiltNotes::parsing() const
{
    return d->parse && !d->parse->done.load(std::memory_order_acquire);
}

QString RebuiltNotes::showable(QString text)
{
    const auto found = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return unshowable(c.unicode()); });
    if (found == text.cend())
        return text;
    text.removeIf([](QChar c) { return unshowable(c.unicode()); });
    return text;
}

bool RebuiltNotes::addTo(QTextDocument* document, qsizetype characters)
{
    if (d->cursor.isNull()) {
        d->cursor = QTextCursor(document);
        d->cursor.movePosition(QTextCursor::End);
    }
    if (d->parse && !d->started) {
        if (parsing())
            return true;
        d->started = true;
        if (!d->parse->output)
            return false;
        const GumboVector& top = d->parse->output->document->v.document.children;
        d->next = top.length > 0 ? static_cast<const GumboNode*>(top.data[0]) : nullptr;
    }
    qsizetype spent = 0;
    while (spent < characters) {
        if (d->textAt < d->text.size()) {
            spent += d->insertText(characters - spent);
            continue;
        }
        d->text.clear();
        d->textAt = 0;
        if (const GumboNode* node = std::exchange(d->leaving, nullptr)) {
            d->leave(node);
            continue;
        }
        if (!d->next)
            return false;
        d->enter(d->next, spent);
    }
    return d->textAt < d->text.size() || d->leaving || d->next;
}

void RebuiltNotes::State::enter(const GumboNode* node, qsizetype& spent)
{
    switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
        textOf(node);
        next = nullptr;
        leaving = node;
        return;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
        spent += kElementCost;
        const Kind kind = kindOf(node);
        if (kind == Kind::Dropped)
            break;
        open(node, kind, spent);
        const GumboVector* children = childrenOf(node);
        if (children && children->length > 0) {
            next = static_cast<const GumboNode*>(children->data[0]);
            return;
        }
        close();
        break;
    }
    default:
        break;
    }
    next = nullptr;
    leave(node);
}

// On to the node after this one, closing the elements that end here.
void RebuiltNotes::State::leave(const GumboNode* node)
{
    for (;;) {
        const GumboNode* parent = node->parent;
        const GumboVector* siblings = parent ? childrenOf(parent) : nullptr;
        if (siblings && node->index_within_parent + 1 < siblings->length) {
            next = static_cast<const GumboNode*>(siblings->data[node->index_within_parent + 1]);
            return;
        }
        if (!parent || parent->type == GUMBO_NODE_DOCUMENT) {
            next = nullptr;
            return;
        }
        close();
        node = parent;
    }
}

void RebuiltNotes::State::textOf(const GumboNode* node)
{
    text = showable(QString::fromUtf8(node->v.text.text));
    textAt = 0;
    if (pre) {
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return;
    }
    // Blanks run together, as a browser shows them.
    qsizetype out = 0;
    bool blank = false;
    for (qsizetype in = 0; in < text.size(); ++in) {
        const QChar c = text.at(in);
        const bool isBlank = c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
        if (isBlank && blank)
            continue;
        blank = isBlank;
        text[out++] = isBlank ? QLatin1Char(' ') : c;
    }
    text.truncate(out);
}

void RebuiltNotes::State::ensureBlock(const QTextBlockFormat* format)
{
    if (!blockNeeded)
        return;
    blockNeeded = false;
    const QTextBlockFormat& wanted = format ? *format : block;
    if (cursor.block().length() > 1) {
        cursor.insertBlock(wanted, chars);
    } else {
        cursor.setBlockFormat(wanted);
        cursor.setBlockCharFormat(chars);
    }
    if (itemPending >= 0 && itemPending < int(lists.size())) {
        List& list = lists[size_t(itemPending)];
        if (list.list)
            list.list->add(cursor.block());
        else
            list.list = cursor.createList(list.format);
    }
    itemPending = -1;
    spaceBefore = true;
    wordRun = 0;
}

// A new block like the one the cursor is in, but for its place in a list.
void RebuiltNotes::State::continueBlock()
{
    QTextBlockFormat continued = cursor.blockFormat();
    continued.clearProperty(QTextFormat::ObjectIndex);
    cursor.insertBlock(continued, chars);
}

// Puts in up to `room` characters of the text on its way (at most a paragraph's length, ended
// between words where it has any); what that cost.
qsizetype RebuiltNotes::State::insertText(qsizetype room)
{
    // A blank starts no block (between a table's cells, say).
    if (!pre && (spaceBefore || blockNeeded) && text.at(textAt) == u' ') {
        ++textAt;
        return 1;
    }
    ensureBlock();
    // Between words where the paragraph has any.
    const int length = cursor.block().length();
    if (length > kLongestParagraph && (spaceBefore || wordRun >= kLongestParagraph / 2))
        continueBlock();
    room = qBound<qsizetype>(1, qMin(room, kLongestParagraph), text.size() - textAt);
    qsizetype end = textAt + room;
    if (pre) {
        const qsizetype line = text.indexOf(QLatin1Char('\n'), textAt);
        if (line >= 0 && line < end) {
            cursor.insertText(text.mid(textAt, line - textAt), chars);
            continueBlock();
            const qsizetype taken = line + 1 - textAt;
            textAt = line + 1;
            spaceBefore = true;
            wordRun = 0;
            return taken;
        }
    }
    if (end < text.size()) {
        const QStringView window = QStringView(text).sliced(textAt, room);
        const qsizetype blank = window.lastIndexOf(QLatin1Char(' '));
        // A part cut short by the step's budget ends at the next blank, if one comes soon.
        const qsizetype further = blank >= room / 2 || room >= kLongestParagraph ? -1
            : QStringView(text).sliced(end, qMin(text.size() - end, kLongestParagraph - room)).indexOf(QLatin1Char(' '));
        if (blank >= room / 2)
            end = textAt + blank + 1;
        else if (further >= 0)
            end += further + 1;
        else if (text.at(end - 1).isHighSurrogate() && end - 1 > textAt)
            --end;
    }
    const QStringView part = QStringView(text).sliced(textAt, end - textAt);
    cursor.insertText(part.toString(), chars);
    spaceBefore = part.back() == u' ';
    const qsizetype lastBlank = part.lastIndexOf(QLatin1Char(' '));
    wordRun = lastBlank < 0 ? wordRun + part.size() : part.size() - lastBlank - 1;
    const qsizetype taken = end - textAt;
    textAt = end;
    return taken;
}

void RebuiltNotes::State::open(const GumboNode* node, Kind kind, qsizetype& spent)
{
    frames.push_back({node, kind, chars, block, pre});
    switch (kind) {
    case Kind::Transparent:
    case Kind::Dropped:
        break;
    case Kind::Block:
        blockNeeded = true;
        break;
    case Kind::Quote:
        blockNeeded = true;
        block.setLeftMargin(block.leftMargin() + 24);
        break;
    case Kind::Paragraph:
        blockNeeded = true;
        block.setTopMargin(6);
        block.setBottomMargin(6);
        break;
    case Kind::Heading: {
        blockNeeded = true;
        const int level = node->v.element.tag - GUMBO_TAG_H1 + 1;
        block.setHeadingLevel(level);
        block.setTopMargin(level <= 2 ? 12 : 8);
        block.setBottomMargin(6);
        chars.setFontWeight(QFont::Bold);
        // As Qt sizes headings: xx-large for the first, down to small for the sixth.
        chars.setProperty(QTextFormat::FontSizeAdjustment, 4 - level);
        break;
    }
    case Kind::Pre:
        blockNeeded = true;
        pre = true;
        block.setNonBreakableLines(true);
        chars.setFontFamilies(QStringList{QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
        chars.setFontFixedPitch(true);
        break;
    case Kind::Break:
        ensureBlock();
        cursor.insertText(QString(QChar::LineSeparator), chars);
        spaceBefore = true;
        wordRun = 0;
        break;
    case Kind::Rule: {
        blockNeeded = true;
        QTextBlockFormat rule = block;
        rule.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
        ensureBlock(&rule);
        blockNeeded = true;
        break;
    }
    case Kind::List: {
        blockNeeded = true;
        List list;
        list.format.setStyle(node->v.element.tag == GUMBO_TAG_OL ? QTextListFormat::ListDecimal
                             : lists.size() % 3 == 0               ? QTextListFormat::ListDisc
                             : lists.size() % 3 == 1               ? QTextListFormat::ListCircle
                                                                   : QTextListFormat::ListSquare);
        list.format.setIndent(qMin(int(lists.size()) + 1, kDeepestList));
        lists.push_back(list);
        break;
    }
    case Kind::Item:
        blockNeeded = true;
        itemPending = int(lists.size()) - 1;
        block.setIndent(qMin(int(lists.size()), kDeepestList));
        break;
    case Kind::Bold:
        chars.setFontWeight(QFont::Bold);
        break;
    case Kind::Italic:
        chars.setFontItalic(true);
        break;
    case Kind::Underline:
        chars.setFontUnderline(true);
        break;
    case Kind::Code:
        chars.setFontFamilies(QStringList{QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
        chars.setFontFixedPitch(true);
        break;
    case Kind::Link: {
        const QUrl target = base.resolved(QUrl(attribute(node, "href")));
        const QString scheme = target.scheme().toLower();
        if (target.isValid() && !target.host().isEmpty()
            && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
            chars.setAnchor(true);
            chars.setAnchorHref(target.toString(QUrl::FullyEncoded));
            chars.setForeground(link);
            chars.setFontUnderline(true);
        }
        break;
    }
    case Kind::Picture: {
        const QString source = attribute(node, "src");
        if (!source.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
            break;
        spent += source.size();
        const QString name = pictures ? pictures(source) : QString();
        if (name.isEmpty())
            break;
        ensureBlock();
        QTextImageFormat picture;
        picture.setName(name);
        if (chars.isAnchor()) {
            picture.setAnchor(true);
            picture.setAnchorHref(chars.anchorHref());
        }
        cursor.insertImage(picture);
        spaceBefore = false;
        break;
    }
    case Kind::Table: {
        blockNeeded = true;
        const QSize size = tableSize(node);
        // An outer table alone, and a small one: a table in a cell, or one too large, goes in as
        // paragraphs.
        if (!tableNode && size.width() > 0 && size.width() <= kTableColumns
            && qint64(size.width()) * size.height() <= kTableCells) {
            tableNode = node;
            tableCells = size;
            row = -1;
        }
        break;
    }
    case Kind::Row:
        blockNeeded = true;
        if (tableNode && tableOfRow(node) == tableNode) {
            if (!table) {
                ensureBlock();
                QTextTableFormat format;
                format.setBorder(1);
                format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                format.setCellPadding(3);
                format.setCellSpacing(0);
                table = cursor.insertTable(tableCells.height(), tableCells.width(), format);
            }
            ++row;
            column = -1;
        }
        break;
    case Kind::Cell:
        blockNeeded = true;
        if (table && node->parent && tableOfRow(node->parent) == tableNode && row < tableCells.height()
            && ++column < tableCells.width()) {
            cursor = table->cellAt(row, column).firstCursorPosition();
            block = QTextBlockFormat();
            itemPending = -1;
        }
        if (node->v.element.tag == GUMBO_TAG_TH)
            chars.setFontWeight(QFont::Bold);
        break;
    }
}

void RebuiltNotes::State::close()
{
    const Frame frame = frames.back();
    frames.pop_back();
    chars = frame.chars;
    block = frame.block;
    pre = frame.pre;
    switch (frame.kind) {
    case Kind::List:
        lists.pop_back();
        itemPending = -1;
        blockNeeded = true;
        break;
    case Kind::Item:
        itemPending = -1;
        blockNeeded = true;
        break;
    case Kind::Table:
        blockNeeded = true;
        if (frame.node == tableNode) {
            tableNode = nullptr;
            if (table) {
                table = nullptr;
                cursor.movePosition(QTextCursor::End);
            }
        }
        break;
    case Kind::Block:
    case Kind::Quote:
    case Kind::Paragraph:
    case Kind::Heading:
    case Kind::Pre:
    case Kind::Row:
    case Kind::Cell:
        blockNeeded = true;
        break;
    default:
        break;
    }
}

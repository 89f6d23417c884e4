#include "update/NotesMarkup.h"

#include <QSize>
#include <QUrl>
#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <vector>

#include <gumbo.h>

namespace {
// A paragraph longer than this is broken at its next blank: laying out one long paragraph costs far
// more than the same text in several.
constexpr qsizetype kLongestParagraph = 4 * 1024;
// A word longer than this is broken inside all the same: laid out whole, one word of half a million
// characters holds a step of the view for seconds.
constexpr qsizetype kLongestWord = 2 * kLongestParagraph;
// A table past these is no simple table: its cells go in as paragraphs.
constexpr int kTableColumns = 64;
// Items in one list of the markup, at most.
constexpr int kListRun = 256;
// Lists nested deeper than this are indented no further.
constexpr int kDeepestList = 8;

// Every block of memory gumbo takes, chained, so that its tree is freed in one loop at the end (gumbo's
// own freeing walks the tree by recursion, which a deep tree would overrun), and counted: past the
// bound the parse is left by a jump back to where it started.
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

    std::jmp_buf over;

    static void* allocate(void* self, size_t size)
    {
        auto* allocations = static_cast<Allocations*>(self);
        allocations->m_live += size;
        auto* block = allocations->m_live > NotesMarkup::kParseMemory
            ? nullptr
            : static_cast<Header*>(std::malloc(sizeof(Header) + size));
        if (!block)
            std::longjmp(allocations->over, 1);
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

// What the view cannot show: control characters (tab and the line ends aside), including the C1 ones.
bool unshowable(char32_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0x7f && c <= 0x9f);
}

bool isBlank(char32_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

void escapeInto(QString& out, QStringView text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'&': out += QLatin1String("&amp;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
}

// The markup as it is written: our own elements, open ones on a stack, and the bounds counted.
class Writer {
public:
    explicit Writer(const NotesMarkup::Bounds& bounds)
        : m_bounds(bounds)
    {
    }

    bool full() const { return m_full; }
    int depth() const { return int(m_open.size()); }
    // The innermost element written, or nothing.
    QLatin1String innermost() const { return m_open.empty() ? QLatin1String() : m_open.back().tag; }
    int lists() const { return m_lists; }
    // Plain text: every blank and line end kept.
    void keepBlanks()
    {
        ++m_pre;
        m_wraps = true;
    }

    // A block of ours opens: false past the bounds.
    bool openBlock(QLatin1String tag, const QString& attributes = {})
    {
        closeImplicit();
        if (!countBlock())
            return false;
        endParagraph();
        m_out += u'<' + tag + attributes + u'>';
        m_open.push_back({tag, attributes, true, false, 0, m_out.size() - 1});
        m_lists += isList(tag);
        m_pre += tag == QLatin1String("pre");
        m_spaceBefore = true;
        m_inBlock = true;
        return true;
    }
    // Outside any block, a paragraph of ours for what comes.
    void ensureParagraph()
    {
        if (!m_inBlock)
            countText(0);
    }
    bool openInline(QLatin1String tag, const QString& attributes = {})
    {
        ensureParagraph();
        if (++m_runs > m_bounds.runs) {
            m_full = true;
            return false;
        }
        m_out += u'<' + tag + attributes + u'>';
        m_open.push_back({tag, attributes, false, false});
        return true;
    }
    // An item of the list the markup is in. Qt's importer takes time in the square of a list's items, so
    // a long bulleted list goes in as lists of a few hundred, one after the other without a gap.
    void openItem()
    {
        Open& list = m_open.back();
        if (++list.items > kListRun && list.tag == QLatin1String("ul")) {
            const QString attributes = list.attributes;
            // Its style is last in its attributes.
            m_out.insert(list.end - 1, QLatin1String(";margin-bottom:0px"));
            closeTo(depth() - 1);
            if (!openBlock(QLatin1String("ul"), attributes.chopped(1) + QLatin1String(";margin-top:0px\"")))
                return;
            m_open.back().items = 1;
        }
        openBlock(QLatin1String("li"));
    }
    // Closes what was opened since the stack was this deep, but a paragraph of ours opened first in it:
    // that ends where a block comes, not where an element that holds no block ends.
    void closeTo(int depth, bool all = false)
    {
        if (!all && int(m_open.size()) > depth && m_open[size_t(depth)].implicit)
            ++depth;
        while (int(m_open.size()) > depth) {
            const Open open = m_open.back();
            if (open.block)
                endParagraph();
            m_open.pop_back();
            m_out += QLatin1String("</") + open.tag + u'>';
            if (open.block) {
                m_lists -= isList(open.tag);
                m_pre -= open.tag == QLatin1String("pre");
                m_spaceBefore = true;
                m_inBlock = false;
            }
        }
    }
    void lineBreak()
    {
        if (!countText(1))
            return;
        m_out += QLatin1String("<br>");
        m_spaceBefore = true;
    }
    void rule()
    {
        closeImplicit();
        if (!countBlock())
            return;
        endParagraph();
        m_out += QLatin1String("<hr>");
        m_spaceBefore = true;
        m_inBlock = false;
    }
    void picture(int number)
    {
        if (!countText(1) || ++m_runs > m_bounds.runs) {
            m_full = true;
            return;
        }
        m_out += QLatin1String("<img src=\"notes-picture:") + QString::number(number) + QLatin1String("\">");
        m_spaceBefore = false;
    }
    // Text: blanks run together as a browser shows them but in pre, where each line is a block.
    void text(QStringView text)
    {
        qsizetype from = 0;
        for (qsizetype at = 0; at < text.size() && !m_full; ++at) {
            const QChar c = text.at(at);
            const char16_t u = c.unicode();
            if (unshowable(u)) {
                flush(text, from, at);
                from = at + 1;
                continue;
            }
            if (m_pre && (u == u'\n' || u == u'\r')) {
                flush(text, from, at);
                from = at + 1;
                if (u == u'\r' && at + 1 < text.size() && text.at(at + 1) == u'\n')
                    ++at, ++from;
                if (!countBlock())
                    return;
                endParagraph();
                m_out += u'\n';
                continue;
            }
            if (m_run + (at - from) >= kLongestWord && !c.isLowSurrogate()) {
                flush(text, from, at);
                from = at;
                if (m_pre) {
                    if (!countBlock())
                        return;
                    endParagraph();
                    m_out += u'\n';
                } else if (!breakParagraph()) {
                    m_run = 0; // nowhere to break it (an item, a cell): it stays whole
                }
            }
            if (m_wraps && u == u' ' && m_run + (at - from) > kLongestParagraph) {
                flush(text, from, at + 1);
                from = at + 1;
                if (!countBlock())
                    return;
                endParagraph();
                m_out += u'\n';
                continue;
            }
            if (!m_pre && isBlank(u)) {
                flush(text, from, at);
                from = at + 1;
                if (m_spaceBefore)
                    continue;
                m_spaceBefore = true;
                if (!countText(1))
                    return;
                m_out += u' ';
                // A long paragraph is broken at a blank.
                if (m_run > kLongestParagraph)
                    breakParagraph();
                continue;
            }
            if (isDirection(u)) {
                flush(text, from, at);
                from = at + 1;
                direction(u);
                continue;
            }
        }
        if (!m_full)
            flush(text, from, text.size());
    }

    // Closes all that is open.
    QString finish()
    {
        closeTo(0, true);
        endParagraph();
        return std::move(m_out);
    }

private:
    struct Open {
        QLatin1String tag;
        QString attributes;
        bool block;
        bool implicit; // a paragraph of ours around text outside any block
        int items = 0;
        qsizetype end = 0; // where its opening tag ends in the markup
    };

    static bool isList(QLatin1String tag) { return tag == QLatin1String("ul") || tag == QLatin1String("ol"); }
    static bool isDirection(char16_t c) { return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069); }

    bool countBlock()
    {
        if (m_full || ++m_blocks > m_bounds.blocks) {
            m_full = true;
            return false;
        }
        m_run = 0;
        return true;
    }
    bool countText(qsizetype characters)
    {
        // Text outside any block starts one of ours; after a block inside another, one of Qt's own.
        if (!m_inBlock) {
            if (std::none_of(m_open.begin(), m_open.end(), [](const Open& o) { return o.block; })) {
                if (!countBlock())
                    return false;
                m_out += QLatin1String("<div>");
                m_open.push_back({QLatin1String("div"), {}, true, true});
            } else if (!countBlock()) {
                return false;
            }
            m_inBlock = true;
        }
        if (m_characters + characters > m_bounds.characters) {
            m_full = true;
            return false;
        }
        m_characters += characters;
        m_run += characters;
        return true;
    }
    // The text from..to, escaped, as much as the bounds leave room for (never half a pair of surrogates).
    void flush(QStringView text, qsizetype from, qsizetype to)
    {
        if (to <= from || m_full)
            return;
        qsizetype length = to - from;
        if (!m_inBlock && !countText(0))
            return;
        const qsizetype room = m_bounds.characters - m_characters;
        if (length > room) {
            length = room;
            if (length > 0 && text.at(from + length - 1).isHighSurrogate())
                --length;
            m_full = true;
        }
        m_characters += length;
        m_run += length;
        escapeInto(m_out, text.sliced(from, length));
        m_spaceBefore = false;
    }
    // Embeddings, overrides and isolates, matched as the bidirectional algorithm matches them, so that
    // those left open are closed where the paragraph ends.
    void direction(char16_t c)
    {
        const bool isolate = c >= 0x2066 && c <= 0x2068;
        if (c == 0x202c) { // PDF ends the last embedding, unless an isolate opened since
            if (m_directions.empty() || m_directions.back() == u'\x2069')
                return;
            m_directions.pop_back();
        } else if (c == 0x2069) { // PDI ends the last isolate and what opened in it
            const auto found = std::find(m_directions.rbegin(), m_directions.rend(), u'\x2069');
            if (found == m_directions.rend())
                return;
            m_directions.erase(found.base() - 1, m_directions.end());
        } else {
            m_directions.push_back(isolate ? u'\x2069' : u'\x202c');
        }
        if (!countText(1))
            return;
        m_out += QChar(c);
    }
    void endParagraph()
    {
        while (!m_directions.empty()) {
            m_out += QChar(m_directions.back());
            m_directions.pop_back();
        }
    }
    // Closes the inner elements and the paragraph they are in, and opens them again.
    bool breakParagraph()
    {
        const auto block = std::find_if(m_open.rbegin(), m_open.rend(), [](const Open& o) { return o.block; });
        if (block == m_open.rend() || (block->tag != QLatin1String("p") && block->tag != QLatin1String("div")))
            return false;
        if (!countBlock())
            return false;
        endParagraph();
        for (auto it = m_open.rbegin(); it != block; ++it)
            m_out += QLatin1String("</") + it->tag + u'>';
        m_out += QLatin1String("</") + block->tag + u'>';
        for (auto it = block.base() - 1; it != m_open.end(); ++it)
            m_out += u'<' + it->tag + it->attributes + u'>';
        m_spaceBefore = true;
        return true;
    }
public:
    // The paragraph of ours around text outside any block ends where a block comes.
    void closeImplicit()
    {
        const auto implicit = std::find_if(m_open.begin(), m_open.end(), [](const Open& o) { return o.implicit; });
        if (implicit != m_open.end())
            closeTo(int(implicit - m_open.begin()), true);
    }

private:
    const NotesMarkup::Bounds& m_bounds;
    QString m_out;
    std::vector<Open> m_open;
    std::vector<char16_t> m_directions; // the closer of each open one
    int m_blocks = 0;
    int m_runs = 0;
    qsizetype m_characters = 0;
    qsizetype m_run = 0; // characters in the paragraph so far
    int m_lists = 0;
    int m_pre = 0;
    bool m_wraps = false; // plain text, whose lines wrap: a long one may be broken at a blank
    bool m_spaceBefore = true;
    bool m_inBlock = false;
    bool m_full = false;
};
} // namespace

namespace {
// A list's own attributes at its depth: bullets by depth as Qt draws them, indented no further past a
// depth.
QString listAttributes(bool ordered, int depth)
{
    static const char* const bullets[] = {" type=\"disc\"", " type=\"circle\"", " type=\"square\""};
    QString attributes = ordered ? QString() : QLatin1String(bullets[depth % 3]);
    return attributes + QStringLiteral(" style=\"-qt-list-indent:%1\"").arg(qMin(depth + 1, kDeepestList));
}

constexpr QLatin1String kHeadings[] = {QLatin1String("h1"), QLatin1String("h2"), QLatin1String("h3"),
                                      QLatin1String("h4"), QLatin1String("h5"), QLatin1String("h6")};

// The tree written out, a node at a time, without recursion (a hostile tree is deep).
class Walk {
public:
    Walk(Writer& writer, const NotesMarkup::Pictures& pictures, const NotesMarkup::Bounds& bounds, const QUrl& base)
        : m_writer(writer)
        , m_pictures(pictures)
        , m_bounds(bounds)
        , m_base(base)
    {
    }

    void run(const GumboNode* root)
    {
        struct Frame {
            const GumboNode* node;
            unsigned next;
            int depth;
            const GumboNode* table;
        };
        std::vector<Frame> frames;
        frames.push_back({root, 0, m_writer.depth(), m_table});
        while (!frames.empty() && !m_writer.full()) {
            Frame& frame = frames.back();
            const GumboVector* children = childrenOf(frame.node);
            if (!children || frame.next >= children->length) {
                m_writer.closeTo(frame.depth);
                m_table = frame.table;
                frames.pop_back();
                continue;
            }
            const auto* child = static_cast<const GumboNode*>(children->data[frame.next++]);
            if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE
                || child->type == GUMBO_NODE_CDATA) {
                // Between a table's rows and cells only the cells hold text.
                if (m_writer.innermost() != QLatin1String("table") && m_writer.innermost() != QLatin1String("tr"))
                    m_writer.text(QString::fromUtf8(child->v.text.text));
                continue;
            }
            if (child->type != GUMBO_NODE_ELEMENT)
                continue;
            const Kind kind = kindOf(child);
            if (kind == Kind::Dropped)
                continue;
            const GumboNode* table = m_table;
            if (isBlockKind(kind))
                m_writer.closeImplicit();
            else if (kind != Kind::Transparent)
                m_writer.ensureParagraph();
            const int depth = m_writer.depth();
            if (!enter(child, kind))
                continue;
            frames.push_back({child, 0, depth, table});
        }
    }

private:
    static bool isBlockKind(Kind kind)
    {
        switch (kind) {
        case Kind::Block: case Kind::Quote: case Kind::Paragraph: case Kind::Heading: case Kind::Pre:
        case Kind::Rule: case Kind::List: case Kind::Item: case Kind::Table: case Kind::Row: case Kind::Cell:
            return true;
        default:
            return false;
        }
    }

    // Writes what the element opens; false when its content is not walked.
    bool enter(const GumboNode* node, Kind kind)
    {
        const QLatin1String inner = m_writer.innermost();
        const bool inTable = inner == QLatin1String("table");
        const bool inRow = inner == QLatin1String("tr");
        // Only rows go in a table of ours and only cells in its rows; its sections are walked through.
        if (inTable && kind != Kind::Row && kind != Kind::Transparent)
            return false;
        if (inRow && kind != Kind::Cell)
            return false;
        // Past the depth, elements add their text alone.
        if (m_writer.depth() >= m_bounds.depth && kind != Kind::Break && kind != Kind::Rule && kind != Kind::Picture)
            return true;
        switch (kind) {
        case Kind::Transparent:
        case Kind::Dropped:
            return true;
        case Kind::Block:
            m_writer.openBlock(QLatin1String("div"));
            return true;
        case Kind::Quote:
            m_writer.openBlock(QLatin1String("div"), QLatin1String(" style=\"margin-left:24px\""));
            return true;
        case Kind::Paragraph:
            m_writer.openBlock(QLatin1String("p"), QLatin1String(" style=\"margin-top:6px;margin-bottom:6px\""));
            return true;
        case Kind::Heading: {
            const int level = qBound(1, int(node->v.element.tag - GUMBO_TAG_H1) + 1, 6);
            m_writer.openBlock(kHeadings[level - 1], level <= 2
                                   ? QLatin1String(" style=\"margin-top:12px;margin-bottom:6px\"")
                                   : QLatin1String(" style=\"margin-top:8px;margin-bottom:6px\""));
            return true;
        }
        case Kind::Pre:
            m_writer.openBlock(QLatin1String("pre"));
            return true;
        case Kind::Break:
            m_writer.lineBreak();
            return false;
        case Kind::Rule:
            m_writer.rule();
            return false;
        case Kind::List: {
            const bool ordered = node->v.element.tag == GUMBO_TAG_OL;
            m_writer.openBlock(ordered ? QLatin1String("ol") : QLatin1String("ul"),
                               listAttributes(ordered, m_writer.lists()));
            return true;
        }
        case Kind::Item:
            // An item outside a list is a paragraph.
            if (inner == QLatin1String("ul") || inner == QLatin1String("ol"))
                m_writer.openItem();
            else
                m_writer.openBlock(QLatin1String("div"));
            return true;
        case Kind::Bold:
            m_writer.openInline(QLatin1String("b"));
            return true;
        case Kind::Italic:
            m_writer.openInline(QLatin1String("i"));
            return true;
        case Kind::Underline:
            m_writer.openInline(QLatin1String("u"));
            return true;
        case Kind::Code:
            m_writer.openInline(QLatin1String("code"));
            return true;
        case Kind::Link: {
            const QUrl target = m_base.resolved(QUrl(attribute(node, "href")));
            const QString scheme = target.scheme().toLower();
            if (target.isValid() && !target.host().isEmpty()
                && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
                QString attributes = QStringLiteral(" href=\"");
                escapeInto(attributes, QString::fromLatin1(target.toEncoded()));
                attributes += u'"';
                m_writer.openInline(QLatin1String("a"), attributes);
            }
            return true;
        }
        case Kind::Picture: {
            const QByteArray bytes = NotesMarkup::dataPayload(attribute(node, "src"));
            const int number = bytes.isEmpty() || !m_pictures ? 0 : m_pictures(bytes);
            if (number > 0)
                m_writer.picture(number);
            return false;
        }
        case Kind::Table: {
            const QSize size = tableSize(node);
            // An outer table alone, and a small one: a table in a cell, or one too large, goes in as
            // paragraphs.
            if (!m_table && size.width() > 0 && size.width() <= kTableColumns
                && qint64(size.width()) * size.height() <= m_bounds.cells) {
                m_table = node;
                m_writer.openBlock(QLatin1String("table"),
                                   QLatin1String(" border=\"1\" cellspacing=\"0\" cellpadding=\"3\""));
            } else {
                m_writer.openBlock(QLatin1String("div"));
            }
            return true;
        }
        case Kind::Row:
            m_writer.openBlock(inTable ? QLatin1String("tr") : QLatin1String("div"));
            return true;
        case Kind::Cell:
            m_writer.openBlock(inRow ? QLatin1String("td") : QLatin1String("div"));
            if (node->v.element.tag == GUMBO_TAG_TH)
                m_writer.openInline(QLatin1String("b"));
            return true;
        }
        return true;
    }

    Writer& m_writer;
    const NotesMarkup::Pictures& m_pictures;
    const NotesMarkup::Bounds& m_bounds;
    const QUrl& m_base;
    const GumboNode* m_table = nullptr; // the table of ours being written
};

// The tree, or nothing when the parse went past its memory.
GumboOutput* parseWithin(Allocations& allocations, const GumboOptions& options, const QByteArray& utf8)
{
    if (setjmp(allocations.over) == 0)
        return gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
    return nullptr;
}

std::optional<QString> parsed(const QByteArray& utf8, const NotesMarkup::Pictures& pictures, const NotesMarkup::Bounds& bounds,
                              const QUrl& base)
{
    Allocations allocations;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &Allocations::allocate;
    options.deallocator = &Allocations::deallocate;
    options.userdata = &allocations;
    // The errors are not read: none is kept.
    options.max_errors = 0;
    GumboOutput* output = parseWithin(allocations, options, utf8);
    if (!output)
        return std::nullopt;
    Writer writer(bounds);
    Walk(writer, pictures, bounds, base).run(output->document);
    // The tree goes with the allocations, in one loop.
    return writer.finish();
}
} // namespace

std::optional<QString> NotesMarkup::fromHtml(const QString& html, const Pictures& pictures, const Bounds& bounds,
                                             const QUrl& base)
{
    // Control characters go before parsing: gumbo would show each as a replacement character. (Those a
    // reference names come out of the parser, and go with the rest of what cannot be shown.)
    QString showable = html;
    showable.removeIf([](QChar c) { return unshowable(c.unicode()); });
    return parsed(showable.toUtf8(), pictures, bounds, base);
}

QString NotesMarkup::fromText(const QString& text, const Bounds& bounds)
{
    // Plain text keeps its blanks and line ends, each line a paragraph.
    Writer writer(bounds);
    writer.keepBlanks();
    if (writer.openBlock(QLatin1String("div"), QLatin1String(" style=\"white-space:pre-wrap\"")))
        writer.text(text);
    return writer.finish();
}

QByteArray NotesMarkup::dataPayload(const QString& address)
{
    const QUrl name(address);
    if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
        return {};
    const QByteArray encoded = name.toEncoded(QUrl::RemoveScheme);
    const qsizetype comma = encoded.indexOf(',');
    if (comma < 0)
        return {};
    const QByteArray head = QByteArray::fromPercentEncoding(encoded.first(comma)).trimmed().toLower();
    const QByteArray payload = QByteArray::fromPercentEncoding(encoded.mid(comma + 1));
    return head.endsWith(";base64") ? QByteArray::fromBase64(payload) : payload;
}

#include "update/NotesMarkup.h"

#include "update/NotesAnswer.h"

#include <QHash>
#include <QSize>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include <gumbo.h>
#include <unistd.h>

namespace {
// A paragraph longer than this is broken at its next blank: laying out one long paragraph costs far
// more than the same text in several.
constexpr qsizetype kLongestParagraph = 4 * 1024;
// What the layout cannot break goes into blocks of this much at most: the view lays out a word longer
// than its line again for every line it fills (a word of 64 KiB holds a step for a tenth of a second, one
// of a million characters for seconds), and draws a line of pre whole wherever a part of it shows.
constexpr qsizetype kLongestWord = 1024;
constexpr qsizetype kLongestLine = 256;
// A change of emphasis or link inside a word costs the layout as much as this many characters where
// lines wrap.
constexpr qsizetype kRunInWord = 8;
// Marks and joined characters on one character past this many go: the layout takes time in the square
// of a cluster's length, and no script stacks more than a few.
constexpr int kLongestCluster = 32;
// The most a kept cluster takes in UTF-16: room left before the bound on characters.
constexpr qsizetype kClusterRoom = 2 * (kLongestCluster + 1);
// A table is laid out in one step: one with more text than this goes in as paragraphs.
constexpr qsizetype kTableText = 16 * 1024;
// Notes whose tree does not fit are parsed again from their start, halved each time down to this; then
// they are read as text.
constexpr qsizetype kShortestStart = 64 * 1024;
// A table past these is no simple table: its cells go in as paragraphs.
constexpr int kTableColumns = 64;
// Items in one list of the markup, at most.
constexpr int kListRun = 256;
// Lists nested deeper than this are indented no further.
constexpr int kDeepestList = 8;

// How a parse ended.
enum Outcome : int { kParsed = 0, kOverMemory, kOverTime };

class Allocations;
// The parse under way (one at a time in a process), for the signal that ends its time; whether the parse
// is inside the heap, which it must not be left in (the heap would stay locked); whether its time is up.
Allocations* volatile g_parse = nullptr;
volatile sig_atomic_t g_inHeap = 0;
volatile sig_atomic_t g_timeUp = 0;

// Every block of memory gumbo takes, chained, so that its tree is freed in one loop at the end (gumbo's
// own freeing walks the tree by recursion, which a deep tree would overrun), and counted: past the
// bound the parse is left by a jump back to where it started. Past its time it is left the same way.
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

    sigjmp_buf over;

    static void* allocate(void* self, size_t size)
    {
        auto* allocations = static_cast<Allocations*>(self);
        allocations->m_live += size;
        if (allocations->m_live > NotesMarkup::kParseMemory)
            siglongjmp(allocations->over, kOverMemory);
        auto* block = static_cast<Header*>(inHeap([size] { return std::malloc(sizeof(Header) + size); }));
        if (!block)
            siglongjmp(allocations->over, kOverMemory);
        block->size = size;
        Header& head = allocations->m_head;
        block->prev = &head;
        block->next = head.next;
        head.next->prev = block;
        head.next = block;
        // The time ran out in the heap.
        if (g_timeUp)
            siglongjmp(allocations->over, kOverTime);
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
        inHeap([block] {
            std::free(block);
            return nullptr;
        });
    }

private:
    struct alignas(16) Header {
        Header* prev;
        Header* next;
        size_t size;
    };

    template <typename Call>
    static void* inHeap(Call call)
    {
        g_inHeap = 1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        void* result = call();
        std::atomic_signal_fence(std::memory_order_seq_cst);
        g_inHeap = 0;
        return result;
    }

    Header m_head{&m_head, &m_head, 0};
    size_t m_live = 0;
};

constexpr int kParseSignal = SIGVTALRM;

void parseTimeUp(int)
{
    g_timeUp = 1;
    Allocations* parse = g_parse;
    if (parse && !g_inHeap)
        siglongjmp(parse->over, kOverTime);
}

// The processor time this thread may spend on parses from now: past it, its signal ends the one under
// way, and no other starts. It comes again every few milliseconds, in case it found the parse in the heap.
// Without a timer to be had, the system's bound on the process is the one.
class ParseClock {
public:
    explicit ParseClock(int milliseconds)
    {
        g_timeUp = 0;
        static const bool handled = [] {
            struct sigaction action {};
            action.sa_handler = parseTimeUp;
            sigemptyset(&action.sa_mask);
            return sigaction(kParseSignal, &action, nullptr) == 0;
        }();
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = kParseSignal;
        event._sigev_un._tid = gettid();
        m_armed = handled && timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &m_timer) == 0;
        if (!m_armed)
            return;
        itimerspec when{};
        when.it_value.tv_sec = milliseconds / 1000;
        when.it_value.tv_nsec = long(milliseconds % 1000) * 1000000;
        when.it_interval.tv_nsec = 20 * 1000000;
        timer_settime(m_timer, 0, &when, nullptr);
    }
    ~ParseClock()
    {
        if (m_armed)
            timer_delete(m_timer);
    }
    ParseClock(const ParseClock&) = delete;
    ParseClock& operator=(const ParseClock&) = delete;

    bool over() const { return g_timeUp; }

private:
    timer_t m_timer{};
    bool m_armed = false;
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

Kind kindOf(GumboTag tag)
{
    switch (tag) {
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

Kind kindOf(const GumboNode* node)
{
    if (node->type == GUMBO_NODE_TEMPLATE)
        return Kind::Dropped;
    const GumboElement& element = node->v.element;
    // SVG and MathML name files and styles of their own, and read as no text.
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML)
        return Kind::Dropped;
    return kindOf(element.tag);
}

bool isBlockKind(Kind kind)
{
    switch (kind) {
    case Kind::Block: case Kind::Quote: case Kind::Paragraph: case Kind::Heading: case Kind::Pre:
    case Kind::Rule: case Kind::List: case Kind::Item: case Kind::Table: case Kind::Row: case Kind::Cell:
        return true;
    default:
        return false;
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

// The two noncharacters Qt's document takes for the start and end of a frame: each would begin a block.
bool frameMark(char32_t c)
{
    return c == 0xfdd0 || c == 0xfdd1;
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
        // A cell costs the table's layout more than its block.
        if (tag == QLatin1String("td"))
            charge(NotesAnswer::LayoutCost::kCell);
        m_out += u'<' + tag + attributes + u'>';
        m_open.push_back({tag, attributes, true, false, 0, m_out.size() - 1});
        m_tables += tag == QLatin1String("table");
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
        if (++m_runs > m_bounds.runs || !charge(NotesAnswer::LayoutCost::kRun)) {
            m_full = true;
            return false;
        }
        m_out += u'<' + tag + attributes + u'>';
        m_open.push_back({tag, attributes, false, false});
        if (!m_pre)
            m_word += kRunInWord;
        return true;
    }
    // The items of the list just opened are numbered here, as its own numbers would start again in each
    // part it goes in.
    void numberItems() { m_open.back().numbered = true; }
    // An item of the list the markup is in. Qt's importer takes time in the square of a list's items, so
    // a long list goes in as lists of a few hundred, one after the other without a gap.
    void openItem()
    {
        Open& list = m_open.back();
        const bool numbered = list.numbered;
        const int number = ++list.number;
        if (++list.items > kListRun && list.tag == QLatin1String("ul")) {
            const QString attributes = list.attributes;
            // Its style is last in its attributes.
            m_out.insert(list.end - 1, QLatin1String(";margin-bottom:0px"));
            closeTo(depth() - 1);
            if (!openBlock(QLatin1String("ul"), attributes.chopped(1) + QLatin1String(";margin-top:0px\"")))
                return;
            m_open.back().items = 1;
            m_open.back().number = number;
            m_open.back().numbered = numbered;
        }
        if (openBlock(QLatin1String("li")) && numbered)
            text(QString::number(number) + QLatin1String(". "));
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
                m_tables -= open.tag == QLatin1String("table");
                m_lists -= isList(open.tag);
                m_pre -= open.tag == QLatin1String("pre");
                m_spaceBefore = true;
                m_inBlock = false;
            }
        }
    }
    // A line break; each counts against the blocks, as the view lays out a line much as a block. In pre,
    // where a line is laid out whole, and in a long block, a new block.
    void lineBreak()
    {
        if (m_pre) {
            newLine();
            return;
        }
        if (m_run > kLongestParagraph && splitBlock())
            return;
        startLine();
        if (!countText(1) || !countLine())
            return;
        m_out += QLatin1String("<br>");
        m_word = 0;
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
        m_lineDue = false;
    }
    void picture(int number)
    {
        startLine();
        if (!countText(1) || ++m_runs > m_bounds.runs || !charge(NotesAnswer::LayoutCost::kRun)) {
            m_full = true;
            return;
        }
        ++m_word;
        m_out += QLatin1String("<img src=\"notes-picture:") + QString::number(number) + QLatin1String("\">");
        m_spaceBefore = false;
    }
    // What comes next starts a line of its own: a block the markup holds past the depth bound.
    void lineDue()
    {
        m_lineDue = true;
        m_spaceBefore = true;
    }
    // Text: blanks run together as a browser shows them but in pre, where each line is a block. What the
    // layout cannot break goes in pieces it can: a word, a line of pre and a paragraph past their lengths
    // each go on in a block of their own; marks past a cluster's length go. Every cut falls between two
    // characters as a reader sees them (Qt's grapheme clusters), found with the last cluster written in
    // front, so that one held across an element's edge stays whole and flags stay paired.
    void text(QStringView text)
    {
        const qsizetype context = m_lastCluster.size();
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, m_lastCluster + text.toString());
        qsizetype from = 0;
        for (qsizetype at = 0; at < text.size() && !m_full; ++at) {
            const QChar c = text.at(at);
            const char16_t u = c.unicode();
            const bool pair = c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate();
            const char32_t code = pair ? QChar::surrogateToUcs4(c, text.at(at + 1)) : char32_t(u);
            const qsizetype next = at + (pair ? 2 : 1);
            if (unshowable(code) || frameMark(code)) {
                flush(text, from, at);
                from = next;
                at = next - 1;
                continue;
            }
            if (code == 0x2028 || code == 0x2029 || (m_pre && (u == u'\n' || u == u'\r'))) {
                flush(text, from, at);
                from = at + 1;
                if (u == u'\r' && at + 1 < text.size() && text.at(at + 1) == u'\n')
                    ++at, ++from;
                if (m_pre)
                    newLine();
                else
                    lineBreak();
                continue;
            }
            clusters.setPosition(context + at);
            const bool starts = clusters.isAtBoundary();
            if (!starts && m_clusterLength >= kLongestCluster) {
                flush(text, from, at);
                from = next;
                at = next - 1;
                continue;
            }
            if (starts) {
                // The bounds on characters and on the layout's cost are met before a cluster, never in one.
                if (m_characters + (at - from) + kClusterRoom > m_bounds.characters || m_cost.total() > m_bounds.layout) {
                    flush(text, from, at);
                    m_full = true;
                    return;
                }
                const bool wraps = !m_pre || m_wraps;
                if (m_word + (at - from) >= (wraps ? kLongestWord : kLongestLine)) {
                    flush(text, from, at);
                    from = at;
                    if (!splitBlock())
                        m_word = 0; // nowhere to break it (between a table's rows): it stays whole
                }
                // Emptied, its room kept: this runs for every character.
                m_lastCluster.truncate(0);
                m_clusterLength = 0;
            } else {
                ++m_clusterLength;
            }
            m_lastCluster += text.sliced(at, next - at);
            m_cost.character(code);
            at = next - 1;
            if (m_wraps && u == u' ') {
                flush(text, from, at + 1);
                from = at + 1;
                m_word = 0;
                if (m_run > kLongestParagraph)
                    newLine();
                continue;
            }
            if (!m_pre && isBlank(u)) {
                flush(text, from, at);
                from = at + 1;
                m_word = 0;
                if (m_spaceBefore)
                    continue;
                m_spaceBefore = true;
                if (!countText(1))
                    return;
                m_out += u' ';
                // A long paragraph is broken at a blank.
                if (m_run > kLongestParagraph)
                    splitBlock();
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

    // Whether the notes went on past a bound.
    bool cut() const { return m_full; }

    // Closes all that is open. Markup with nothing to read in it is none.
    QString finish()
    {
        closeTo(0, true);
        endParagraph();
        return m_characters > 0 ? std::move(m_out) : QString();
    }

    // The paragraph of ours around text outside any block ends where a block comes.
    void closeImplicit()
    {
        const auto implicit = std::find_if(m_open.begin(), m_open.end(), [](const Open& o) { return o.implicit; });
        if (implicit != m_open.end())
            closeTo(int(implicit - m_open.begin()), true);
    }

private:
    struct Open {
        QLatin1String tag;
        QString attributes;
        bool block;
        bool implicit; // a paragraph of ours around text outside any block
        int items = 0;
        qsizetype end = 0; // where its opening tag ends in the markup
        int number = 0;    // items of the whole list so far
        bool numbered = false;
    };

    static bool isList(QLatin1String tag) { return tag == QLatin1String("ul") || tag == QLatin1String("ol"); }
    static bool isDirection(char16_t c) { return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069); }

    // Adds to what laying the markup out costs; false past its bound.
    bool charge(qint64 cost)
    {
        m_cost.add(cost);
        return m_cost.total() <= m_bounds.layout;
    }
    bool countLine()
    {
        m_cost.block(m_tables > 0);
        m_lastCluster.clear();
        if (m_full || ++m_blocks > m_bounds.blocks || m_cost.total() > m_bounds.layout) {
            m_full = true;
            return false;
        }
        return true;
    }
    bool countBlock()
    {
        if (!countLine())
            return false;
        m_run = 0;
        m_word = 0;
        m_clusterLength = 0;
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
                m_open.push_back({QLatin1String("div"), {}, true, true, 0, m_out.size() - 1});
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
        startLine();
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
        m_word += length;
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
        ++m_word;
        m_out += QChar(c);
    }
    void endParagraph()
    {
        while (!m_directions.empty()) {
            m_out += QChar(m_directions.back());
            m_directions.pop_back();
        }
    }
    // A line of pre or of plain text ends.
    bool newLine()
    {
        if (!countBlock())
            return false;
        endParagraph();
        m_out += u'\n';
        return true;
    }
    // A line due starts here, in a block of its own, unless nothing is in the block yet.
    void startLine()
    {
        if (std::exchange(m_lineDue, false) && m_run > 0)
            splitBlock();
    }
    // Ends the block the text is in and goes on in a new one, its inline elements open again: a paragraph
    // or a heading in another of its kind with no gap between the two, an item or a cell in a block of
    // ours inside it, pre and plain text on a new line.
    bool splitBlock()
    {
        if (m_pre)
            return newLine();
        const auto block = std::find_if(m_open.rbegin(), m_open.rend(), [](const Open& o) { return o.block; });
        if (block == m_open.rend() || block->tag == QLatin1String("table") || block->tag == QLatin1String("tr"))
            return false;
        if (!countBlock())
            return false;
        endParagraph();
        const size_t at = size_t(m_open.rend() - block) - 1;
        for (size_t i = m_open.size(); i-- > at + 1;)
            m_out += QLatin1String("</") + m_open[i].tag + u'>';
        Open& open = m_open[at];
        const bool styled = open.attributes.endsWith(QLatin1String("px\""));
        if (open.tag == QLatin1String("p") || open.tag == QLatin1String("div") || open.tag.startsWith(u'h')) {
            // The style is last in the attributes: the first part keeps no margin below, the next none above.
            if (styled && open.attributes.contains(QLatin1String("margin-bottom")))
                m_out.insert(open.end - 1, QLatin1String(";margin-bottom:0px"));
            m_out += QLatin1String("</") + open.tag + u'>';
            m_out += u'<' + open.tag + (styled ? open.attributes.chopped(1) + QLatin1String(";margin-top:0px\"") : open.attributes) + u'>';
            open.end = m_out.size() - 1;
        } else {
            m_out += QLatin1String("<div>");
            m_open.insert(m_open.begin() + qsizetype(at) + 1, Open{QLatin1String("div"), {}, true, false, 0, m_out.size() - 1});
        }
        for (size_t i = at + 1; i < m_open.size(); ++i)
            if (!m_open[i].block)
                m_out += u'<' + m_open[i].tag + m_open[i].attributes + u'>';
        m_spaceBefore = true;
        return true;
    }

    const NotesMarkup::Bounds& m_bounds;
    QString m_out;
    std::vector<Open> m_open;
    std::vector<char16_t> m_directions; // the closer of each open one
    int m_blocks = 0;
    int m_runs = 0;
    qsizetype m_characters = 0;
    qsizetype m_run = 0;  // characters in the block so far
    qsizetype m_word = 0; // characters since the last place the layout may break a line (a line of pre: all)
    int m_clusterLength = 0; // characters held to the first of the cluster being written
    QString m_lastCluster;   // that cluster, as far as it goes, in this block
    NotesAnswer::LayoutCost m_cost;
    int m_tables = 0;
    int m_lists = 0;
    int m_pre = 0;
    bool m_wraps = false; // plain text, whose lines wrap: a long one may be broken at a blank
    bool m_spaceBefore = true;
    bool m_inBlock = false;
    bool m_lineDue = false;
    bool m_full = false;
};
} // namespace

namespace {
// A list's own attributes at its depth: bullets by depth as Qt draws them, indented no further past a
// depth.
QString listAttributes(bool ordered, bool numberedHere, int depth)
{
    static const char* const bullets[] = {" type=\"disc\"", " type=\"circle\"", " type=\"square\""};
    QString attributes = ordered || numberedHere ? QString() : QLatin1String(bullets[depth % 3]);
    return attributes + QStringLiteral(" style=\"%1-qt-list-indent:%2\"")
        .arg(numberedHere ? QLatin1String("list-style-type:none;") : QLatin1String(), QString::number(qMin(depth + 1, kDeepestList)));
}

// The items of a list element.
int itemsOf(const GumboNode* list)
{
    int items = 0;
    const GumboVector& children = list->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
        items += isElement(static_cast<const GumboNode*>(children.data[i]), GUMBO_TAG_LI);
    return items;
}

constexpr QLatin1String kHeadings[] = {QLatin1String("h1"), QLatin1String("h2"), QLatin1String("h3"),
                                      QLatin1String("h4"), QLatin1String("h5"), QLatin1String("h6")};

// The text and the blocks (cells, breaks and blocks within) each table of the tree holds, counted in one
// walk of the whole tree when a table first asks.
class TableTexts {
public:
    struct Held {
        qsizetype text = 0;
        qsizetype blocks = 0;
    };
    Held of(const GumboNode* table)
    {
        if (!m_counted)
            count(table);
        return m_held.value(table);
    }

private:
    void count(const GumboNode* node)
    {
        m_counted = true;
        while (node->parent)
            node = node->parent;
        struct Frame {
            const GumboNode* node;
            unsigned next;
            Held held;
        };
        std::vector<Frame> frames{{node, 0, {}}};
        while (!frames.empty()) {
            Frame& frame = frames.back();
            const GumboVector* children = childrenOf(frame.node);
            if (!children || frame.next >= children->length) {
                const Frame done = frame;
                frames.pop_back();
                if (isElement(done.node, GUMBO_TAG_TABLE))
                    m_held.insert(done.node, done.held);
                if (!frames.empty()) {
                    frames.back().held.text += done.held.text;
                    frames.back().held.blocks += done.held.blocks;
                }
                continue;
            }
            const auto* child = static_cast<const GumboNode*>(children->data[frame.next++]);
            if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_CDATA) {
                frame.held.text += qsizetype(std::strlen(child->v.text.text));
            } else if (child->type == GUMBO_NODE_ELEMENT && kindOf(child) != Kind::Dropped) {
                const Kind kind = kindOf(child);
                frames.push_back({child, 0, {0, isBlockKind(kind) || kind == Kind::Break}});
            }
        }
    }

    QHash<const GumboNode*, Held> m_held;
    bool m_counted = false;
};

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
            bool flat; // a block past the depth bound: what comes after it starts a line
        };
        std::vector<Frame> frames;
        frames.push_back({root, 0, m_writer.depth(), m_table, false});
        while (!frames.empty() && !m_writer.full()) {
            Frame& frame = frames.back();
            const GumboVector* children = childrenOf(frame.node);
            if (!children || frame.next >= children->length) {
                m_writer.closeTo(frame.depth);
                if (frame.flat)
                    m_writer.lineDue();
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
            // Past the depth, a block adds its text alone, on lines of its own.
            const bool flat = depth >= m_bounds.depth && isBlockKind(kind);
            if (!enter(child, kind))
                continue;
            if (flat)
                m_writer.lineDue();
            frames.push_back({child, 0, depth, table, flat});
        }
    }

private:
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
            // An ordered list longer than the markup's lists goes in parts, as the others: numbered here.
            const bool numberedHere = node->v.element.tag == GUMBO_TAG_OL && itemsOf(node) > kListRun;
            const bool ordered = node->v.element.tag == GUMBO_TAG_OL && !numberedHere;
            if (m_writer.openBlock(ordered ? QLatin1String("ol") : QLatin1String("ul"),
                                   listAttributes(ordered, numberedHere, m_writer.lists()))
                && numberedHere)
                m_writer.numberItems();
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
            // An outer table alone, and a small one with room for its rows and cells below the depth
            // bound: a table in a cell, or one too large, goes in as paragraphs.
            if (!m_table && size.width() > 0 && size.width() <= kTableColumns
                && qint64(size.width()) * size.height() <= m_bounds.cells && m_writer.depth() + 4 <= m_bounds.depth
                && m_tableTexts.of(node).text <= kTableText && m_tableTexts.of(node).blocks <= m_bounds.tableBlocks) {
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
    TableTexts m_tableTexts;
};

// The tree, or nothing when the parse went past its memory or its time (the outcome says which).
GumboOutput* parseWithin(Allocations& allocations, const GumboOptions& options, QByteArrayView utf8, int& outcome)
{
    outcome = sigsetjmp(allocations.over, 1);
    if (outcome != kParsed) {
        g_parse = nullptr;
        return nullptr;
    }
    g_parse = &allocations;
    GumboOutput* output = gumbo_parse_with_options(&options, utf8.data(), size_t(utf8.size()));
    g_parse = nullptr;
    return output;
}

// The character a reference names (&amp; &#8364; &#x20ac;), added to text; where the text goes on. What
// is no reference is an ampersand.
qsizetype reference(QStringView html, qsizetype at, QString& text)
{
    static const QHash<QString, char16_t> named{{"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'},
        {"apos", u'\''}, {"nbsp", 0xa0}, {"copy", 0xa9}, {"reg", 0xae}, {"trade", 0x2122}, {"hellip", 0x2026},
        {"mdash", 0x2014}, {"ndash", 0x2013}, {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201c},
        {"rdquo", 0x201d}, {"bull", 0x2022}, {"middot", 0xb7}, {"euro", 0x20ac}, {"laquo", 0xab},
        {"raquo", 0xbb}, {"times", 0xd7}, {"deg", 0xb0}};
    // References 128 to 159 name the characters Windows-1252 puts there, as browsers read them.
    static const char16_t windows1252[32] = {0x20ac, 0x81, 0x201a, 0x192, 0x201e, 0x2026, 0x2020, 0x2021, 0x2c6,
        0x2030, 0x160, 0x2039, 0x152, 0x8d, 0x17d, 0x8f, 0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013,
        0x2014, 0x2dc, 0x2122, 0x161, 0x203a, 0x153, 0x9d, 0x17e, 0x178};
    qsizetype end = at + 1;
    if (end < html.size() && html.at(end) == u'#') {
        const bool hex = end + 1 < html.size() && (html.at(end + 1) == u'x' || html.at(end + 1) == u'X');
        qsizetype digits = end + 1 + hex;
        char32_t value = 0;
        bool past = false;
        qsizetype last = digits;
        for (; last < html.size(); ++last) {
            const int digit = QChar::isDigit(html.at(last).unicode()) ? html.at(last).digitValue()
                : hex && html.at(last).isLetter() && html.at(last).toLower() <= u'f' && html.at(last).toLower() >= u'a'
                    ? html.at(last).toLower().unicode() - u'a' + 10
                    : -1;
            if (digit < 0 || html.at(last).unicode() > 0x7f)
                break;
            value = value * (hex ? 16 : 10) + char32_t(digit);
            past = past || value > 0x10ffff;
            if (past)
                value = 0x110000;
        }
        if (last == digits) {
            text += u'&';
            return at + 1;
        }
        if (value == 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            value = QChar::ReplacementCharacter;
        else if (value >= 0x80 && value <= 0x9f)
            value = windows1252[value - 0x80];
        text += QString::fromUcs4(&value, 1);
        return last < html.size() && html.at(last) == u';' ? last + 1 : last;
    }
    qsizetype last = end;
    while (last < html.size() && last - end < 8 && html.at(last).unicode() < 0x80 && html.at(last).isLetterOrNumber())
        ++last;
    const auto found = named.constFind(html.sliced(end, last - end).toString());
    if (last < html.size() && html.at(last) == u';' && found != named.constEnd()) {
        text += QChar(*found);
        return last + 1;
    }
    text += u'&';
    return at + 1;
}

// Notes whose tree does not fit their bounds, read in one pass as text: a block's tag starts a paragraph,
// a break a line, a cell a blank; the other tags go, and so does what scripts, styles and titles hold.
// The writer's markup, and whether the notes went on past what it holds (cut, when asked).
QString finished(Writer& writer, bool partial, bool* cut)
{
    if (cut)
        *cut = partial || writer.cut();
    return writer.finish();
}

QString fromTags(QStringView html, const NotesMarkup::Bounds& bounds, bool* cut)
{
    Writer writer(bounds);
    QString text;
    const auto send = [&] {
        writer.text(text);
        text.clear();
    };
    qsizetype at = 0;
    while (at < html.size() && !writer.full()) {
        const QChar c = html.at(at);
        if (c == u'&') {
            at = reference(html, at, text);
            continue;
        }
        if (c != u'<') {
            text += c;
            ++at;
            continue;
        }
        const QStringView rest = html.sliced(at);
        if (rest.startsWith(QLatin1String("<!--"))) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), at + 4);
            at = end < 0 ? html.size() : end + 3;
            continue;
        }
        const bool closing = rest.size() > 1 && rest.at(1) == u'/';
        qsizetype name = at + 1 + closing;
        qsizetype nameEnd = name;
        while (nameEnd < html.size() && html.at(nameEnd).unicode() < 0x80 && html.at(nameEnd).isLetterOrNumber())
            ++nameEnd;
        const bool declaration = !closing && rest.size() > 1 && (rest.at(1) == u'!' || rest.at(1) == u'?');
        if (nameEnd == name && !declaration) {
            text += c;
            ++at;
            continue;
        }
        // To the tag's end: a > outside quotes.
        qsizetype end = nameEnd;
        for (QChar quote; end < html.size(); ++end) {
            const QChar d = html.at(end);
            if (!quote.isNull())
                quote = d == quote ? QChar() : quote;
            else if (d == u'"' || d == u'\'')
                quote = d;
            else if (d == u'>')
                break;
        }
        at = qMin(end + 1, html.size());
        if (declaration)
            continue;
        const QByteArray tagName = html.sliced(name, nameEnd - name).toLatin1().toLower();
        const GumboTag tag = gumbo_tagn_enum(tagName.constData(), unsigned(tagName.size()));
        const Kind kind = kindOf(tag);
        // Elements whose content is no markup: what scripts, styles and titles hold goes; the rest is text.
        static const GumboTag raw[] = {GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_TITLE, GUMBO_TAG_IFRAME,
                                       GUMBO_TAG_NOEMBED, GUMBO_TAG_NOFRAMES, GUMBO_TAG_NOSCRIPT, GUMBO_TAG_TEXTAREA,
                                       GUMBO_TAG_XMP};
        if (!closing && std::find(std::begin(raw), std::end(raw), tag) != std::end(raw)) {
            const qsizetype close = html.indexOf(QLatin1String("</") + QLatin1String(tagName), at, Qt::CaseInsensitive);
            const qsizetype stop = close < 0 ? html.size() : close;
            if (kind != Kind::Dropped)
                text += html.sliced(at, stop - at);
            at = stop;
        }
        if (kind == Kind::Break) {
            send();
            writer.lineBreak();
        } else if (kind == Kind::Cell) {
            text += u' ';
        } else if (isBlockKind(kind)) {
            send();
            writer.closeImplicit();
        }
    }
    send();
    return finished(writer, false, cut);
}

// A start of the notes' bytes no longer than length, ending before a tag: never in one, nor in a character.
qsizetype startOf(QByteArrayView utf8, qsizetype length)
{
    const qsizetype tag = utf8.first(length).lastIndexOf('<');
    return tag > 0 ? tag : length;
}
} // namespace

QString NotesMarkup::fromHtml(const QString& html, const Pictures& pictures, const Bounds& bounds, const QUrl& base,
                              bool* cut)
{
    // Control characters go before parsing: gumbo would show each as a replacement character. (Those a
    // reference names come out of the parser, and go with the rest of what cannot be shown.)
    QString showable = html;
    showable.removeIf([](QChar c) { return unshowable(c.unicode()); });
    const QByteArray utf8 = showable.toUtf8();
    // The tree goes with its allocations, in one loop.
    std::unique_ptr<Allocations> tree;
    GumboOutput* output = nullptr;
    bool partial = false; // the tree is of the notes' start
    {
        ParseClock clock(kParseProcessorMs);
        // Past its memory, the parse is tried again on the first half of the notes, and so on: their start
        // shows. Past its time, or on a start too short to be worth it, the notes are read as text.
        for (qsizetype length = utf8.size(); !clock.over(); length = startOf(utf8, length / 2)) {
            auto allocations = std::make_unique<Allocations>();
            GumboOptions options = kGumboDefaultOptions;
            options.allocator = &Allocations::allocate;
            options.deallocator = &Allocations::deallocate;
            options.userdata = allocations.get();
            // The errors are not read: none is kept.
            options.max_errors = 0;
            int outcome = kParsed;
            output = parseWithin(*allocations, options, QByteArrayView(utf8).first(length), outcome);
            if (output) {
                tree = std::move(allocations);
                partial = length < utf8.size();
                break;
            }
            if (outcome == kOverTime || length <= kShortestStart)
                break;
        }
    }
    if (!output)
        return fromTags(showable, bounds, cut);
    Writer writer(bounds);
    Walk(writer, pictures, bounds, base).run(output->document);
    return finished(writer, partial, cut);
}

QString NotesMarkup::fromText(const QString& text, const Bounds& bounds, bool* cut)
{
    // Plain text keeps its blanks and line ends, each line a paragraph.
    Writer writer(bounds);
    writer.keepBlanks();
    if (writer.openBlock(QLatin1String("div"), QLatin1String(" style=\"white-space:pre-wrap\"")))
        writer.text(text);
    return finished(writer, false, cut);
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

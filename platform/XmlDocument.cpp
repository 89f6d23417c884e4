#include "platform/XmlDocument.h"

// The library is built with DTD support; this makes its guards against entity expansion visible.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

#include <cstddef>
#include <cstdlib>

namespace {
// What the parser holds itself while it reads (its buffer, its stack of open elements, a record of
// every name it has met) grows with the text in ways the bounds on nodes and attributes do not see:
// it has a budget of its own, and a text that needs more reads as no document.
constexpr size_t kMaxParserMemory = 8 * 1024 * 1024;

struct ParserMemory {
    size_t used = 0;
};

// The parser's allocation functions take no context: the budget of the parser being called on this
// thread, and each block's own in its head.
thread_local ParserMemory* t_parserMemory = nullptr;

struct alignas(std::max_align_t) BlockHead {
    size_t size;
    ParserMemory* memory;
};

void* parserMalloc(size_t size)
{
    ParserMemory* memory = t_parserMemory;
    if (!memory || size > kMaxParserMemory - memory->used)
        return nullptr;
    BlockHead* head = static_cast<BlockHead*>(std::malloc(sizeof(BlockHead) + size));
    if (!head)
        return nullptr;
    *head = {size, memory};
    memory->used += size;
    return head + 1;
}

void parserFree(void* block)
{
    if (!block)
        return;
    BlockHead* head = static_cast<BlockHead*>(block) - 1;
    head->memory->used -= head->size;
    std::free(head);
}

void* parserRealloc(void* block, size_t size)
{
    if (!block)
        return parserMalloc(size);
    BlockHead* head = static_cast<BlockHead*>(block) - 1;
    ParserMemory* memory = head->memory;
    if (size > head->size && size - head->size > kMaxParserMemory - memory->used)
        return nullptr;
    BlockHead* moved = static_cast<BlockHead*>(std::realloc(head, sizeof(BlockHead) + size));
    if (!moved)
        return nullptr;
    memory->used = memory->used - moved->size + size;
    moved->size = size;
    return moved + 1;
}

const XML_Memory_Handling_Suite kParserMemory = {parserMalloc, parserRealloc, parserFree};

// Makes the parser's allocations count against this budget while it lives.
class UsingParserMemory {
public:
    explicit UsingParserMemory(ParserMemory* memory)
        : m_previous(t_parserMemory)
    {
        t_parserMemory = memory;
    }
    ~UsingParserMemory() { t_parserMemory = m_previous; }
    UsingParserMemory(const UsingParserMemory&) = delete;
    UsingParserMemory& operator=(const UsingParserMemory&) = delete;

private:
    ParserMemory* m_previous;
};
} // namespace

const XmlNode* XmlNode::Child(int index) const
{
    if (index < 0 || index >= ChildCount())
        return nullptr;
    return &m_document->m_nodes[m_document->m_children[m_firstChild + quint32(index)]];
}

QByteArrayView XmlNode::bytes() const
{
    return QByteArrayView(m_document->m_text.constData() + m_text, qsizetype(m_size));
}

QString XmlNode::LocalName() const
{
    const QByteArrayView name = bytes();
    return QString::fromUtf8(name.sliced(name.indexOf(':') + 1));
}

QString XmlNode::Name() const
{
    return QString::fromUtf8(bytes());
}

QString XmlNode::GetAttribute(const QString& name) const
{
    const QByteArray wanted = name.toUtf8();
    const char* store = m_document->m_text.constData();
    for (quint32 i = m_firstAttribute; i < m_firstAttribute + m_attributeCount; ++i) {
        const XmlDocument::Attribute& attribute = m_document->m_attributes[i];
        if (QByteArrayView(store + attribute.name, qsizetype(attribute.nameSize)) == wanted)
            return QString::fromUtf8(store + attribute.value, qsizetype(attribute.valueSize));
    }
    return QString();
}

QString XmlNode::Value() const
{
    return m_kind == Text || m_kind == CData ? QString::fromUtf8(bytes()) : QString();
}

struct XmlDocument::Reader::State {
    ParserMemory memory;
    XML_Parser parser = [this] {
        UsingParserMemory budget(&memory);
        return XML_ParserCreate_MM(nullptr, &kParserMemory, nullptr);
    }();
    QByteArray text;
    qsizetype at = 0;
    bool finished = false;
    bool failed = false;
    std::unique_ptr<XmlDocument> document{new XmlDocument};
    // The elements open at this point of the text, the root first, each with its last child so far.
    struct Open {
        quint32 node;
        XmlNode* lastChild;
    };
    std::vector<Open> open;
    qsizetype nodes = 0;
    qsizetype attributes = 0;
    // Where the last piece the parser reported ends: what lies between there and the text read so
    // far is the one piece it still holds.
    qsizetype reported = 0;
    // The CDATA section being read, if any: its text goes into its own node.
    XmlNode* cdata = nullptr;

    ~State() { XML_ParserFree(parser); }

    static State* of(void* data)
    {
        State* d = static_cast<State*>(data);
        d->reported = qsizetype(XML_GetCurrentByteIndex(d->parser)) + XML_GetCurrentByteCount(d->parser);
        return d;
    }

    // Whether the piece the parser still holds is a start tag: the parser reads one in a single call
    // once it is complete, attributes and all.
    bool holdsStartTag() const
    {
        // Its first two characters; UTF-16 puts a zero byte beside each.
        char first[2] = {};
        int found = 0;
        for (qsizetype i = reported; i < at && i < reported + 4 && found < 2; ++i)
            if (text.at(i) != '\0')
                first[found++] = text.at(i);
        return found == 2 && first[0] == '<' && first[1] != '!' && first[1] != '?' && first[1] != '/';
    }

    void stop()
    {
        failed = true;
        XML_StopParser(parser, XML_FALSE);
    }

    // Copies a piece of text into the document's store; where it starts there.
    quint32 store(const char* bytes, qsizetype size)
    {
        const quint32 from = quint32(document->m_text.size());
        document->m_text.append(bytes, size);
        return from;
    }

    // A node more, unless the document would hold more than it may. Until the text is read whole,
    // a node's first child stands for its parent.
    XmlNode* append(XmlNode::Kind kind)
    {
        // The parser may still hand over what it had read when it was stopped.
        if (failed)
            return nullptr;
        if (++nodes > XmlDocument::kMaxNodes) {
            stop();
            return nullptr;
        }
        Open& parent = open.back();
        XmlNode& node = document->m_nodes.emplace_back();
        node.m_document = document.get();
        node.m_kind = kind;
        node.m_firstChild = parent.node;
        ++document->m_nodes[parent.node].m_childCount;
        parent.lastChild = &node;
        return &node;
    }

    // Each node's children as one range of the child list, in document order.
    void linkChildren()
    {
        std::deque<XmlNode>& nodes = document->m_nodes;
        std::vector<quint32> parents(nodes.size());
        quint32 next = 0;
        for (size_t i = 0; i < nodes.size(); ++i) {
            parents[i] = nodes[i].m_firstChild;
            nodes[i].m_firstChild = next;
            next += nodes[i].m_childCount;
            nodes[i].m_childCount = 0;
        }
        document->m_children.resize(next);
        for (size_t i = 1; i < nodes.size(); ++i) {
            XmlNode& parent = nodes[parents[i]];
            document->m_children[parent.m_firstChild + parent.m_childCount++] = quint32(i);
        }
    }

    static void startElement(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        State* d = of(data);
        if (d->failed)
            return;
        qsizetype count = 0;
        while (attributes[2 * count])
            ++count;
        d->attributes += count;
        if (d->attributes > XmlDocument::kMaxAttributes) {
            d->stop();
            return;
        }
        XmlNode* element = d->append(XmlNode::Element);
        if (!element)
            return;
        const qsizetype nameSize = qsizetype(qstrlen(name));
        element->m_text = d->store(name, nameSize);
        element->m_size = quint32(nameSize);
        element->m_firstAttribute = quint32(d->document->m_attributes.size());
        element->m_attributeCount = quint32(count);
        for (qsizetype i = 0; i < count; ++i) {
            const qsizetype keySize = qsizetype(qstrlen(attributes[2 * i]));
            const qsizetype valueSize = qsizetype(qstrlen(attributes[2 * i + 1]));
            const quint32 key = d->store(attributes[2 * i], keySize);
            const quint32 value = d->store(attributes[2 * i + 1], valueSize);
            d->document->m_attributes.push_back({key, quint32(keySize), value, quint32(valueSize)});
        }
        d->open.push_back({quint32(d->document->m_nodes.size() - 1), nullptr});
    }

    static void endElement(void* data, const XML_Char*)
    {
        State* d = of(data);
        if (!d->failed && d->open.size() > 1)
            d->open.pop_back();
    }

    // Adds a piece to the text of a node: it is the last child of the innermost open element (or the
    // CDATA section being read), so nothing was stored after its text.
    void extend(XmlNode* node, const char* bytes, int length)
    {
        Q_ASSERT(node->m_text + node->m_size == quint32(document->m_text.size()));
        store(bytes, length);
        node->m_size += quint32(length);
    }

    static void characters(void* data, const XML_Char* text, int length)
    {
        State* d = of(data);
        if (d->failed || d->open.size() == 1)
            return; // nothing outside the root element is text of an element
        if (d->cdata) {
            d->extend(d->cdata, text, length);
            return;
        }
        // The parser hands text over in pieces (lines, around references, across slices): one node.
        XmlNode* last = d->open.back().lastChild;
        if (last && last->m_kind == XmlNode::Text) {
            d->extend(last, text, length);
            return;
        }
        if (XmlNode* node = d->append(XmlNode::Text)) {
            node->m_text = d->store(text, length);
            node->m_size = quint32(length);
        }
    }

    static void startCData(void* data)
    {
        State* d = of(data);
        if (d->open.size() > 1) {
            d->cdata = d->append(XmlNode::CData);
            if (d->cdata)
                d->cdata->m_text = quint32(d->document->m_text.size());
        }
    }

    static void endCData(void* data) { of(data)->cdata = nullptr; }

    // Comments, processing instructions and references to entities that were not read.
    static void other(void* data)
    {
        State* d = of(data);
        if (d->open.size() > 1)
            d->append(XmlNode::Other);
    }
    static void comment(void* data, const XML_Char*) { other(data); }
    static void instruction(void* data, const XML_Char*, const XML_Char*) { other(data); }
    static void skippedEntity(void* data, const XML_Char*, int) { other(data); }
    // The declaration, blanks outside the root element and the document type: only where they end.
    static void rest(void* data, const XML_Char*, int) { of(data); }

    // A feed has no use for entities of its own; one that declares any may be built to expand
    // without end, so it is refused before a reference is read.
    static void entityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                  const XML_Char*, const XML_Char*, const XML_Char*)
    {
        of(data)->stop();
    }

    // Nor has it for defaults of attributes: one declared is handed over with every element that
    // leaves the attribute out, so a short text could fill the store many times over.
    static void attributeDeclaration(void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                                     const XML_Char* defaultValue, int)
    {
        State* d = of(data);
        if (defaultValue)
            d->stop();
    }
};

XmlDocument::Reader::Reader(const QByteArray& text)
    : d(new State)
{
    d->text = text;
    XmlNode& root = d->document->m_nodes.emplace_back();
    root.m_document = d->document.get();
    root.m_kind = XmlNode::Document;
    d->open.push_back({0, nullptr});
    if (!d->parser) {
        d->failed = d->finished = true;
        return;
    }
    // Prefixes stay part of the names as written: a feed that forgets a namespace declaration still reads.
    XML_SetUserData(d->parser, d.get());
    XML_SetElementHandler(d->parser, State::startElement, State::endElement);
    XML_SetCharacterDataHandler(d->parser, State::characters);
    XML_SetCdataSectionHandler(d->parser, State::startCData, State::endCData);
    XML_SetCommentHandler(d->parser, State::comment);
    XML_SetProcessingInstructionHandler(d->parser, State::instruction);
    XML_SetSkippedEntityHandler(d->parser, State::skippedEntity);
    XML_SetEntityDeclHandler(d->parser, State::entityDeclaration);
    XML_SetAttlistDeclHandler(d->parser, State::attributeDeclaration);
    XML_SetDefaultHandlerExpand(d->parser, State::rest);
    XML_SetParamEntityParsing(d->parser, XML_PARAM_ENTITY_PARSING_NEVER);
#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4)
    // Nothing is expanded once declarations are refused; should one slip through, expansion stays
    // within a small multiple of the text.
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(d->parser, 4.0f);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(d->parser, 64 * 1024);
#endif
}

XmlDocument::Reader::~Reader() = default;

bool XmlDocument::Reader::parseSome(qsizetype bytes)
{
    if (d->finished)
        return true;
    // Never more than a start tag may hold, so that no tag is read whole before it is seen to be long.
    const qsizetype size = qBound(qsizetype(1), bytes, XmlDocument::kMaxStartTag);
    qsizetype slice = qMin(size, d->text.size() - d->at);
    if (d->holdsStartTag()) {
        // A start tag that runs past its bound (attributes without end) is refused before the
        // parser reads it, which it would do in one step.
        const qsizetype room = d->reported + XmlDocument::kMaxStartTag - d->at;
        if (room <= 0) {
            d->failed = d->finished = true;
            d->text = QByteArray();
            return true;
        }
        slice = qMin(slice, room);
    }
    const bool last = d->at + slice >= d->text.size();
    UsingParserMemory budget(&d->memory);
    const XML_Status status = XML_Parse(d->parser, d->text.constData() + d->at, int(slice), last);
    d->at += slice;
    if (status != XML_STATUS_OK)
        d->failed = true;
    d->finished = last || d->failed;
    if (d->finished) {
        // The text is no longer needed: a body shared with no one else goes now.
        d->text = QByteArray();
        if (!d->failed)
            d->linkChildren();
    }
    return d->finished;
}

std::unique_ptr<XmlDocument> XmlDocument::Reader::take()
{
    if (!d->finished || d->failed)
        return nullptr;
    return std::move(d->document);
}

bool XmlDocument::releaseSome(qsizetype nodes)
{
    for (; nodes > 0 && !m_nodes.empty(); --nodes)
        m_nodes.pop_back();
    if (!m_nodes.empty())
        return false;
    m_children = {};
    m_attributes = {};
    m_text = QByteArray();
    return true;
}

std::unique_ptr<XmlDocument> XmlDocument::parse(const QByteArray& text)
{
    Reader reader(text);
    while (!reader.parseSome(kMaxStartTag)) {
    }
    return reader.take();
}

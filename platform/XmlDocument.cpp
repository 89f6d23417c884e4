#include "platform/XmlDocument.h"

#include <QHash>
// The library is built with DTD support; this makes its guards against entity expansion visible.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

const XmlNode* XmlNode::Child(int index) const
{
    return index >= 0 && index < ChildCount() ? m_children[size_t(index)] : nullptr;
}

QString XmlNode::LocalName() const
{
    const int colon = m_name.indexOf(QLatin1Char(':'));
    return colon < 0 ? m_name : m_name.mid(colon + 1);
}

QString XmlNode::GetAttribute(const QString& name) const
{
    for (const auto& [key, value] : m_attributes)
        if (key == name)
            return value;
    return QString();
}

struct XmlDocument::Reader::State {
    XML_Parser parser = XML_ParserCreate(nullptr);
    QByteArray text;
    qsizetype at = 0;
    bool finished = false;
    bool failed = false;
    std::unique_ptr<XmlDocument> document{new XmlDocument};
    std::vector<XmlNode*> open;
    qsizetype nodes = 0;
    qsizetype attributes = 0;
    // Where the last piece the parser reported ends: what lies between there and the text read so
    // far is the one piece it still holds.
    qsizetype reported = 0;
    // The CDATA section being read, if any: its text goes into its own node.
    XmlNode* cdata = nullptr;
    // Names repeat on every item: one shared copy each.
    QHash<QByteArray, QString> names;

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

    // A node more, unless the document would hold more than it may.
    XmlNode* append(XmlNode::Kind kind)
    {
        // The parser may still hand over what it had read when it was stopped.
        if (failed)
            return nullptr;
        if (++nodes > XmlDocument::kMaxNodes) {
            stop();
            return nullptr;
        }
        XmlNode& node = document->m_nodes.emplace_back();
        node.m_kind = kind;
        open.back()->m_children.push_back(&node);
        return &node;
    }

    QString name(const XML_Char* text)
    {
        const QByteArray key = QByteArray::fromRawData(text, qsizetype(qstrlen(text)));
        auto found = names.constFind(key);
        if (found == names.constEnd())
            found = names.insert(QByteArray(key.constData(), key.size()), QString::fromUtf8(key));
        return found.value();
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
        element->m_name = d->name(name);
        element->m_attributes.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            element->m_attributes.append({d->name(attributes[2 * i]), QString::fromUtf8(attributes[2 * i + 1])});
        d->open.push_back(element);
    }

    static void endElement(void* data, const XML_Char*)
    {
        State* d = of(data);
        if (!d->failed && d->open.size() > 1)
            d->open.pop_back();
    }

    static void characters(void* data, const XML_Char* text, int length)
    {
        State* d = of(data);
        if (d->failed || d->open.size() == 1)
            return; // nothing outside the root element is text of an element
        const QString piece = QString::fromUtf8(text, length);
        if (d->cdata) {
            d->cdata->m_value += piece;
            return;
        }
        // The parser hands text over in pieces (lines, around references, across slices): one node.
        const auto& siblings = d->open.back()->m_children;
        if (!siblings.empty() && siblings.back()->m_kind == XmlNode::Text) {
            const_cast<XmlNode*>(siblings.back())->m_value += piece;
            return;
        }
        if (XmlNode* node = d->append(XmlNode::Text))
            node->m_value = piece;
    }

    static void startCData(void* data)
    {
        State* d = of(data);
        if (d->open.size() > 1)
            d->cdata = d->append(XmlNode::CData);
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
};

XmlDocument::Reader::Reader(const QByteArray& text)
    : d(new State)
{
    d->text = text;
    d->document->m_nodes.emplace_back();
    d->document->m_nodes.back().m_kind = XmlNode::Document;
    d->open.push_back(&d->document->m_nodes.back());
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
    const XML_Status status = XML_Parse(d->parser, d->text.constData() + d->at, int(slice), last);
    d->at += slice;
    if (status != XML_STATUS_OK)
        d->failed = true;
    d->finished = last || d->failed;
    if (d->finished) {
        // The text is no longer needed: a body shared with no one else goes now.
        d->text = QByteArray();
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
    return m_nodes.empty();
}

std::unique_ptr<XmlDocument> XmlDocument::parse(const QByteArray& text)
{
    Reader reader(text);
    while (!reader.parseSome(kMaxStartTag)) {
    }
    return reader.take();
}

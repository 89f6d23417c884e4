#include "platform/XmlDocument.h"

#include <QXmlStreamReader>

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
    QXmlStreamReader reader;
    std::unique_ptr<XmlDocument> document{new XmlDocument};
    std::vector<XmlNode*> open;

    XmlNode* append(XmlNode::Kind kind)
    {
        XmlNode& node = document->m_nodes.emplace_back();
        node.m_kind = kind;
        open.back()->m_children.push_back(&node);
        return &node;
    }

    void handle(QXmlStreamReader::TokenType token)
    {
        switch (token) {
        case QXmlStreamReader::StartElement: {
            XmlNode* element = append(XmlNode::Element);
            element->m_name = reader.qualifiedName().toString();
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                element->m_attributes.append({attribute.qualifiedName().toString(), attribute.value().toString()});
            open.push_back(element);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (open.size() > 1)
                open.pop_back();
            break;
        case QXmlStreamReader::Characters: {
            if (open.size() == 1)
                break; // blanks around the root element belong to no element
            const XmlNode::Kind kind = reader.isCDATA() ? XmlNode::CData : XmlNode::Text;
            XmlNode* parent = open.back();
            // Text that the reader hands over in pieces (around entity references) is one text node.
            if (kind == XmlNode::Text && !parent->m_children.empty() && parent->m_children.back()->m_kind == XmlNode::Text)
                const_cast<XmlNode*>(parent->m_children.back())->m_value += reader.text();
            else
                append(kind)->m_value = reader.text().toString();
            break;
        }
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::EntityReference:
            if (open.size() > 1)
                append(XmlNode::Other);
            break;
        default:
            break;
        }
    }
};

XmlDocument::Reader::Reader(const QByteArray& text)
    : d(new State)
{
    d->reader.addData(text);
    d->document->m_nodes.emplace_back();
    d->document->m_nodes.back().m_kind = XmlNode::Document;
    d->open.push_back(&d->document->m_nodes.back());
    // Prefixes are kept as written; a feed that forgets a namespace declaration still reads.
    d->reader.setNamespaceProcessing(false);
}

XmlDocument::Reader::~Reader() = default;

bool XmlDocument::Reader::parseSome(qsizetype bytes)
{
    // The reader holds the whole text and reads it token by token: stop once this slice is read.
    const qint64 until = d->reader.characterOffset() + qMax(qsizetype(1), bytes);
    while (!d->reader.atEnd() && d->reader.characterOffset() < until)
        d->handle(d->reader.readNext());
    return d->reader.atEnd();
}

std::unique_ptr<XmlDocument> XmlDocument::Reader::take()
{
    if (!d->reader.atEnd() || d->reader.hasError())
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
    while (!reader.parseSome(text.size() + 1)) {
    }
    return reader.take();
}

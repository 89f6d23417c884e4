#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <deque>
#include <memory>
#include <vector>

class XmlDocument;

// A parsed XML document as a tree of nodes: elements with their attributes as written, text nodes,
// and CDATA sections apart from text. Nodes live in the document and hold no text of their own: names,
// values and texts are ranges of one UTF-8 store, read out as they are asked for, so that a document
// of hundreds of thousands of nodes stays a few times the size of its text. No operation recurses, so
// a deeply nested document cannot exhaust the stack.
class XmlNode {
public:
    enum Kind { Document, Element, Text, CData, Other };

    Kind kind() const { return Kind(m_kind); }
    int ChildCount() const { return int(m_childCount); }
    // nullptr outside 0 .. ChildCount() - 1.
    const XmlNode* Child(int index) const;
    // The element's name without its namespace prefix.
    QString LocalName() const;
    // The name as written, prefix included.
    QString Name() const;
    // By the full name as written ("sparkle:version"); empty when missing.
    QString GetAttribute(const QString& name) const;
    // The text of a text or CDATA node.
    QString Value() const;
    bool isTextNode() const { return m_kind == Text; }

private:
    friend class XmlDocument;
    QByteArrayView bytes() const;
    const XmlDocument* m_document = nullptr;
    // An element's name, or a text's or CDATA section's value, in the document's store.
    quint32 m_text = 0;
    quint32 m_size = 0;
    // The children, a range of the document's child list (while it is read: the node's parent).
    quint32 m_firstChild = 0;
    quint32 m_childCount = 0;
    quint32 m_firstAttribute = 0;
    quint32 m_attributeCount : 24 = 0;
    quint32 m_kind : 8 = Other;
};

class XmlDocument {
public:
    // What a document may hold: a real feed of 100 KiB holds about 4,000 nodes and 1,500 attributes,
    // and its longest start tag has a few hundred bytes. A text that needs more (elements, texts,
    // CDATA sections, comments and processing instructions count as nodes; attributes are counted
    // over all elements) reads as no document at all. The parser reads a start tag in one go, so
    // its length bounds the longest step.
    static constexpr qsizetype kMaxNodes = 250000;
    static constexpr qsizetype kMaxAttributes = 100000;
    static constexpr qsizetype kMaxStartTag = 64 * 1024;

    // Parses the text; nullptr when it is no well-formed XML document, declares entities or defaults
    // of attributes of its own, or needs more than the bounds above or more than 8 MiB of the
    // parser's own memory (nesting over about 65,000 deep, over about 100,000 different names, a
    // comment of megabytes).
    static std::unique_ptr<XmlDocument> parse(const QByteArray& text);
    const XmlNode* root() const { return &m_nodes.front(); }
    // Frees up to this many nodes, the last first, so that a large document can be let go a slice at a
    // time; true once none is left. The document may not be walked after the first call.
    bool releaseSome(qsizetype nodes);

    // Parses a text a slice at a time, so that no single call takes long.
    class Reader {
    public:
        explicit Reader(const QByteArray& text);
        ~Reader();
        // Reads up to this many more bytes of the text (at most kMaxStartTag); true once all of it
        // has been read, or once it is known to be no document.
        bool parseSome(qsizetype bytes);
        // The document once all of the text has been read; nullptr when parse() would answer none.
        std::unique_ptr<XmlDocument> take();

    private:
        struct State;
        std::unique_ptr<State> d;
    };

private:
    friend class XmlNode;
    XmlDocument() = default;
    struct Attribute {
        quint32 name, nameSize, value, valueSize;
    };
    // In document order, the root first.
    std::deque<XmlNode> m_nodes;
    // Each node's children, one range per node.
    std::vector<quint32> m_children;
    std::vector<Attribute> m_attributes;
    // Names, values and texts, as UTF-8.
    QByteArray m_text;
};

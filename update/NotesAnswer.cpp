#include "update/NotesAnswer.h"

#include "update/NotePictures.h"

#include <QHash>
#include <QtEndian>
#include <algorithm>
#include <vector>
#include <cstring>

namespace {
constexpr QByteArrayView kMagic("ZRNOTES2");
constexpr quint32 kOpaque = 0;
constexpr quint32 kTranslucent = 1;

void put(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Reads the answer front to back, never past its end.
class Reader {
public:
    explicit Reader(QByteArrayView bytes)
        : m_bytes(bytes)
    {
    }
    bool take(quint32& value)
    {
        if (m_bytes.size() - m_at < 4)
            return false;
        value = qFromLittleEndian<quint32>(m_bytes.data() + m_at);
        m_at += 4;
        return true;
    }
    bool take(qsizetype length, QByteArrayView& part)
    {
        if (length < 0 || m_bytes.size() - m_at < length)
            return false;
        part = m_bytes.sliced(m_at, length);
        m_at += length;
        return true;
    }
    bool atEnd() const { return m_at == m_bytes.size(); }

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
};
} // namespace

qsizetype NotesAnswer::largest()
{
    return kMagic.size() + 12 + kLargestMarkup + kMostPictures * 12 + NotePictures::kBudget;
}

QByteArray NotesAnswer::encode(const ReadNotes& notes)
{
    QByteArray out;
    out += kMagic;
    const QByteArray markup = notes.markup.toUtf8();
    put(out, quint32(markup.size()));
    out += markup;
    put(out, notes.cut ? 1 : 0);
    put(out, quint32(notes.pictures.size()));
    for (QImage picture : notes.pictures) {
        const bool translucent = picture.hasAlphaChannel();
        picture.convertTo(translucent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        put(out, quint32(picture.width()));
        put(out, quint32(picture.height()));
        put(out, translucent ? kTranslucent : kOpaque);
        for (int y = 0; y < picture.height(); ++y)
            out.append(reinterpret_cast<const char*>(picture.constScanLine(y)), qsizetype(picture.width()) * 4);
    }
    return out;
}

std::optional<ReadNotes> NotesAnswer::decode(QByteArrayView answer)
{
    if (answer.size() > largest() || !answer.startsWith(kMagic))
        return std::nullopt;
    Reader reader(answer.sliced(kMagic.size()));
    quint32 length = 0;
    QByteArrayView markup;
    if (!reader.take(length) || length > quint32(kLargestMarkup) || !reader.take(qsizetype(length), markup))
        return std::nullopt;
    ReadNotes notes;
    notes.markup = QString::fromUtf8(markup);
    if (!withinBounds(notes.markup))
        return std::nullopt;
    quint32 cut = 0;
    if (!reader.take(cut) || cut > 1)
        return std::nullopt;
    notes.cut = cut == 1;
    quint32 count = 0;
    if (!reader.take(count) || count > quint32(kMostPictures))
        return std::nullopt;
    qint64 left = NotePictures::kBudget;
    for (quint32 i = 0; i < count; ++i) {
        quint32 width = 0;
        quint32 height = 0;
        quint32 format = 0;
        if (!reader.take(width) || !reader.take(height) || !reader.take(format) || width == 0 || height == 0
            || width > 32767 || height > 32767 || (format != kOpaque && format != kTranslucent))
            return std::nullopt;
        const qint64 bytes = qint64(width) * height * 4;
        QByteArrayView pixels;
        if (bytes > left || !reader.take(qsizetype(bytes), pixels))
            return std::nullopt;
        left -= bytes;
        QImage picture(int(width), int(height),
                       format == kTranslucent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        if (picture.isNull())
            return std::nullopt;
        for (int y = 0; y < int(height); ++y)
            std::memcpy(picture.scanLine(y), pixels.data() + qsizetype(y) * width * 4, size_t(width) * 4);
        notes.pictures.append(std::move(picture));
    }
    if (!reader.atEnd())
        return std::nullopt;
    return notes;
}

void NotesAnswer::LayoutCost::character(char32_t c)
{
    ++m_total;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing: case QChar::Mark_SpacingCombining: case QChar::Mark_Enclosing:
        m_total += kMark;
        return;
    default:
        break;
    }
    int direction = 0;
    switch (QChar::direction(c)) {
    case QChar::DirL:
        direction = 1;
        break;
    case QChar::DirR: case QChar::DirAL:
        direction = 2;
        break;
    case QChar::DirEN: case QChar::DirAN:
        // Numbers among right-to-left letters are runs of their own.
        direction = m_direction >= 2 ? 3 : 0;
        break;
    case QChar::DirLRE: case QChar::DirLRO: case QChar::DirRLE: case QChar::DirRLO: case QChar::DirPDF:
    case QChar::DirLRI: case QChar::DirRLI: case QChar::DirFSI: case QChar::DirPDI:
        m_total += kItem;
        return;
    default:
        break;
    }
    // Common and inherited characters (blanks, punctuation, digits) go on in the item they are in.
    const int script = QChar::script(c);
    bool changed = false;
    if (script > QChar::Script_Common) {
        changed = m_script != 0 && script != m_script;
        m_script = script;
    }
    if (direction) {
        changed = changed || (m_direction != 0 && direction != m_direction);
        m_direction = direction;
    }
    if (changed)
        m_total += kItem;
}

void NotesAnswer::LayoutCost::block(bool inTable)
{
    m_total += inTable ? kTableBlock : kBlock;
    m_script = 0;
    m_direction = 0;
}

namespace {
// The elements the reading process writes, as Qt's importer reads their names (in any case); any other
// is refused.
enum class Element { Block, Inline, Line, Picture, List, Item, Table, Cell };

std::optional<Element> elementNamed(const QString& name)
{
    static const QHash<QString, Element> elements{
        {"p", Element::Block}, {"div", Element::Block}, {"pre", Element::Block}, {"h1", Element::Block},
        {"h2", Element::Block}, {"h3", Element::Block}, {"h4", Element::Block}, {"h5", Element::Block},
        {"h6", Element::Block}, {"tr", Element::Block}, {"ul", Element::List}, {"ol", Element::List},
        {"li", Element::Item}, {"table", Element::Table}, {"td", Element::Cell}, {"b", Element::Inline},
        {"i", Element::Inline}, {"u", Element::Inline}, {"code", Element::Inline}, {"a", Element::Inline},
        {"br", Element::Line}, {"hr", Element::Line}, {"img", Element::Picture}};
    const auto found = elements.constFind(name);
    return found == elements.constEnd() ? std::nullopt : std::optional<Element>(*found);
}

// The references the reading process writes; Qt's importer reads others too (up to nine characters to a
// ';'), so any other '&' is refused rather than guessed at.
qsizetype referenceLength(QStringView markup, qsizetype at)
{
    for (const QLatin1String reference : {QLatin1String("&lt;"), QLatin1String("&gt;"), QLatin1String("&amp;"),
                                          QLatin1String("&quot;")})
        if (markup.sliced(at).startsWith(reference))
            return reference.size();
    return 0;
}

// No tag in the tag, every double quote closed, and no single quote outside them (a value in single quotes
// would go on past a '>' in it).
bool plainTag(QStringView tag)
{
    bool quoted = false;
    for (const QChar c : tag) {
        if (c == u'<' || (!quoted && c == u'\''))
            return false;
        quoted ^= c == u'"';
    }
    return !quoted;
}

bool isNameCharacter(QChar c)
{
    return c.unicode() < 0x80 && c.isLetterOrNumber();
}
} // namespace

bool NotesAnswer::withinBounds(QStringView markup)
{
    int depth = 0;
    int tables = 0;
    int blocks = 0;
    int tableBlocks = 0;
    std::vector<int> items{0}; // in each open list, those outside any list first
    qsizetype block = 0;       // characters since the last block or line began
    LayoutCost cost;
    const auto startBlock = [&] {
        block = 0;
        cost.block(tables > 0);
        tableBlocks += tables > 0;
        return ++blocks <= kMostBlocks && tableBlocks <= kMostTableBlocks && cost.total() <= kMostLayoutCost;
    };
    for (qsizetype at = 0; at < markup.size(); ++at) {
        const QChar c = markup.at(at);
        if (c == u'<') {
            // A tag as the reading process writes it: "<name>", "<name attributes>" or "</name>", every
            // attribute's value in double quotes, with no tag, quote or reference of its own in them that
            // would have the importer read the tag's end elsewhere.
            const qsizetype end = markup.indexOf(u'>', at);
            if (end < 0)
                return false;
            const QStringView tag = markup.sliced(at + 1, end - at - 1);
            at = end;
            if (!plainTag(tag))
                return false;
            const bool closing = tag.startsWith(u'/');
            const QStringView rest = tag.sliced(closing);
            qsizetype nameEnd = 0;
            while (nameEnd < rest.size() && isNameCharacter(rest.at(nameEnd)))
                ++nameEnd;
            if (nameEnd == 0 || (nameEnd < rest.size() && (closing || rest.at(nameEnd) != u' ')))
                return false;
            const std::optional<Element> element = elementNamed(rest.first(nameEnd).toString().toLower());
            if (!element)
                return false;
            if (*element == Element::Line || *element == Element::Picture) {
                if (closing)
                    return false;
                if (*element == Element::Picture)
                    cost.add(LayoutCost::kRun);
                else if (!startBlock())
                    return false;
                continue;
            }
            depth += closing ? -1 : 1;
            if (depth < 0 || depth > kDeepestMarkup)
                return false;
            if (closing) {
                // A close with nothing of its kind open is passed over by the importer.
                if (*element == Element::Table && tables > 0)
                    --tables;
                else if (*element == Element::List && items.size() > 1)
                    items.pop_back();
                continue;
            }
            switch (*element) {
            case Element::Inline:
                cost.add(LayoutCost::kRun);
                continue;
            case Element::Table:
                if (++tables > 1)
                    return false;
                tableBlocks = 0;
                break;
            case Element::List:
                items.push_back(0);
                break;
            case Element::Item:
                if (++items.back() > kMostListItems)
                    return false;
                break;
            case Element::Cell:
                cost.add(LayoutCost::kCell);
                break;
            default:
                break;
            }
            if (!startBlock())
                return false;
            continue;
        }
        char32_t code = c.unicode();
        if (c == u'&') {
            // A reference is one character.
            const qsizetype length = referenceLength(markup, at);
            if (length == 0)
                return false;
            at += length - 1;
        } else if (c.isHighSurrogate() && at + 1 < markup.size() && markup.at(at + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, markup.at(at + 1));
        }
        // What Qt's document may take for a new block or line (a line end is one where blanks are kept).
        const bool line = c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == u'\xfdd0'
            || c == u'\xfdd1' || c == u'\n' || c == u'\r';
        if (line ? !startBlock() : ++block > kLongestBlock)
            return false;
        // The second half of a pair was counted with the first.
        if (!c.isLowSurrogate() || at == 0 || !markup.at(at - 1).isHighSurrogate())
            cost.character(code);
        if (cost.total() > kMostLayoutCost)
            return false;
    }
    return true;
}

#include "update/NotesAnswer.h"

#include "update/NotePictures.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace {
constexpr QByteArrayView kMagic("ZRNOTES1");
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
    return kMagic.size() + 8 + kLargestMarkup + kMostPictures * 12 + NotePictures::kBudget;
}

QByteArray NotesAnswer::encode(const ReadNotes& notes)
{
    QByteArray out;
    out += kMagic;
    const QByteArray markup = notes.markup.toUtf8();
    put(out, quint32(markup.size()));
    out += markup;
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

bool NotesAnswer::withinBounds(QStringView markup)
{
    int depth = 0;
    int tables = 0;
    int blocks = 0;
    qsizetype block = 0; // characters since the last block or line began
    const auto startBlock = [&] {
        block = 0;
        return ++blocks <= kMostBlocks;
    };
    for (qsizetype at = 0; at < markup.size(); ++at) {
        const QChar c = markup.at(at);
        if (c == u'<') {
            const qsizetype end = markup.indexOf(u'>', at);
            if (end < 0)
                return false;
            const QStringView tag = markup.sliced(at + 1, end - at - 1);
            at = end;
            const bool closing = tag.startsWith(u'/');
            QStringView name = tag.sliced(closing);
            if (const qsizetype blank = name.indexOf(u' '); blank >= 0)
                name.truncate(blank);
            if (name == QLatin1String("br") || name == QLatin1String("hr")) {
                if (!startBlock())
                    return false;
                continue;
            }
            if (name == QLatin1String("img"))
                continue;
            const int step = closing ? -1 : 1;
            depth += step;
            tables += name == QLatin1String("table") ? step : 0;
            if (depth < 0 || depth > kDeepestMarkup || tables > 1)
                return false;
            static const QLatin1String inline_[] = {QLatin1String("b"), QLatin1String("i"), QLatin1String("u"),
                                                    QLatin1String("code"), QLatin1String("a")};
            if (!closing && std::find(std::begin(inline_), std::end(inline_), name) == std::end(inline_) && !startBlock())
                return false;
            continue;
        }
        // A reference is one character.
        if (c == u'&') {
            const qsizetype end = markup.sliced(at, qMin<qsizetype>(markup.size() - at, 12)).indexOf(u';');
            at += qMax<qsizetype>(end, 0);
        }
        // What Qt's document may take for a new block or line (a line end is one where blanks are kept).
        const bool line = c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == u'\xfdd0'
            || c == u'\xfdd1' || c == u'\n' || c == u'\r';
        if (line ? !startBlock() : ++block > kLongestBlock)
            return false;
    }
    return true;
}

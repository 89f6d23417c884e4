#include "update/ReleaseNotesView.h"

#include "update/NotePictures.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextObjectInterface>
#include <QUrl>
#include <algorithm>
#include <optional>

namespace {

// The bytes a data: address carries ("data:image/png;base64,iVBOR..."); nothing for any other address.
std::optional<QByteArray> dataPayload(const QUrl& name)
{
    if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QByteArray encoded = name.toEncoded(QUrl::RemoveScheme);
    const qsizetype comma = encoded.indexOf(',');
    if (comma < 0)
        return std::nullopt;
    const QByteArray head = QByteArray::fromPercentEncoding(encoded.first(comma)).trimmed().toLower();
    const QByteArray payload = QByteArray::fromPercentEncoding(encoded.mid(comma + 1));
    return head.endsWith(";base64") ? QByteArray::fromBase64(payload) : payload;
}

// The notes' document: every resource it is asked for is answered here, never by Qt's own loading
// (which opens any name as a local file and reads all of it).
class NotesDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

    // New notes start with the whole budget.
    void clear() override
    {
        QTextDocument::clear();
        m_left = ReleaseNotesView::kPictureBudget;
    }

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        // Nothing, as an answer: an empty one would send Qt to its own loading.
        QVariant answer = QByteArray();
        if (type == ImageResource) {
            if (const std::optional<QByteArray> payload = dataPayload(name)) {
                const QImage picture = NotePictures::decode(*payload, m_left);
                if (!picture.isNull())
                    answer = picture;
            }
        }
        // Kept, so that each paint asks no more of it (and a picture is charged once).
        addResource(type, name, answer);
        return answer;
    }

private:
    qint64 m_left = ReleaseNotesView::kPictureBudget;
};

// Draws the notes' pictures from the document's answers alone. Qt's own handler opens the picture's
// name as a file when the answer holds none, and looks for an "@2x" file beside it.
class NotesPictures : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument* document, int, const QTextFormat& format) override
    {
        const QTextImageFormat image = format.toImageFormat();
        const QImage picture = pictureOf(document, image);
        if (picture.isNull())
            return {};
        // As Qt's handler sizes it: the width and height given, the other kept in proportion.
        const bool hasWidth = image.hasProperty(QTextFormat::ImageWidth);
        const bool hasHeight = image.hasProperty(QTextFormat::ImageHeight);
        QSizeF size(picture.size());
        if (hasWidth && hasHeight)
            size = QSizeF(qRound(image.width()), qRound(image.height()));
        else if (hasWidth)
            size = QSizeF(qRound(image.width()), qRound(image.width() * picture.height() / qreal(picture.width())));
        else if (hasHeight)
            size = QSizeF(qRound(image.height() * picture.width() / qreal(picture.height())), qRound(image.height()));
        const QPaintDevice* device = document->documentLayout()->paintDevice();
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (device && screen && screen->logicalDotsPerInchY() > 0)
            size *= qreal(device->logicalDpiY()) / qRound(screen->logicalDotsPerInchY());
        return size;
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int, const QTextFormat& format) override
    {
        const QImage picture = pictureOf(document, format.toImageFormat());
        if (!picture.isNull())
            painter->drawImage(rect, picture);
    }

private:
    static QImage pictureOf(QTextDocument* document, const QTextImageFormat& format)
    {
        const QVariant answer = document->resource(QTextDocument::ImageResource, QUrl(format.name()));
        return answer.userType() == QMetaType::QImage ? answer.value<QImage>() : QImage();
    }
};
} // namespace

ReleaseNotesView::ReleaseNotesView(QWidget* parent)
    : QTextBrowser(parent)
{
    auto* notes = new NotesDocument(this);
    notes->setDefaultFont(document()->defaultFont());
    setDocument(notes);
    notes->documentLayout()->setPaintDevice(viewport());
    notes->documentLayout()->registerHandler(QTextFormat::ImageObject, new NotesPictures(notes));
}

QVariant ReleaseNotesView::loadResource(int type, const QUrl& name)
{
    // The browser's own loading (a source set, a link followed) gets the document's answers too.
    return document()->resource(type, name);
}

namespace {
// Control characters, which the view cannot show (tab and the line ends aside): laying out a page of
// them costs as much as text and shows nothing.
bool unshowable(char32_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0x7f && c <= 0x9f);
}

// Whether the view cannot show what a numeric reference gives: the view reads 128 to 159 as
// Windows-1252, where only 129, 141, 143, 144 and 157 stay control characters.
bool unshowableNumber(char32_t value)
{
    if (value >= 0x80 && value <= 0x9f)
        return value == 0x81 || value == 0x8d || value == 0x8f || value == 0x90 || value == 0x9d;
    return unshowable(value);
}

bool isHexDigit(QChar c)
{
    const char16_t lower = c.unicode() | 0x20;
    return (c >= u'0' && c <= u'9') || (lower >= u'a' && lower <= u'f');
}

// Where the kept text ends in an unshowable reference once a ';' follows: the index of its '&', or -1.
qsizetype unshowableReferenceAtEnd(QStringView kept)
{
    // As the view reads one: at most eight characters between '&' and ';', no blanks, '#' and an
    // optional 'x' or 'X', then a number as QString reads it (which lets a sign or "0x" in).
    for (qsizetype at = kept.size() - 1; at >= 0 && kept.size() - at <= 9; --at) {
        const QChar c = kept.at(at);
        if (c == u'&') {
            QStringView body = kept.sliced(at + 1);
            if (body.size() < 2 || body.at(0) != u'#')
                break;
            body = body.sliced(1);
            const bool hex = (body.at(0).unicode() | 0x20) == u'x';
            bool ok = false;
            const uint value = (hex ? body.sliced(1) : body).toUInt(&ok, hex ? 16 : 10);
            if (ok && unshowableNumber(value))
                return at;
            break;
        }
        if (c.isSpace() || c == u';')
            break;
    }
    // As other readers take one: any number of digits.
    qsizetype at = kept.size();
    while (at > 0 && isHexDigit(kept.at(at - 1)))
        --at;
    const qsizetype digits = at;
    const bool hex = at > 0 && (kept.at(at - 1).unicode() | 0x20) == u'x';
    if (hex)
        --at;
    if (digits == kept.size() || at < 2 || kept.at(at - 1) != u'#' || kept.at(at - 2) != u'&')
        return -1;
    char32_t value = 0;
    for (const QChar c : kept.sliced(digits)) {
        if (!hex && !c.isDigit())
            return -1;
        const int digit = c.isDigit() ? c.unicode() - u'0' : (c.unicode() | 0x20) - u'a' + 10;
        value = qMin<char32_t>(value * (hex ? 16 : 10) + char32_t(digit), 0x110000);
    }
    return unshowableNumber(value) ? at - 2 : -1;
}
} // namespace

QString ReleaseNotesView::withoutUnshowable(QString text, bool html)
{
    const auto found = std::find_if(text.cbegin(), text.cend(), [html](QChar c) {
        return unshowable(c.unicode()) || (html && c == QLatin1Char('&'));
    });
    qsizetype out = found - text.cbegin();
    if (out == text.size())
        return text;
    // A reference is looked for in what is kept, not in what came: dropping one may bring an '&' and
    // the rest of another together ("&&#0;#0;"), and that one goes too.
    QChar* data = text.data();
    for (qsizetype in = out; in < text.size(); ++in) {
        const QChar c = data[in];
        if (unshowable(c.unicode()))
            continue;
        if (html && c == QLatin1Char(';')) {
            if (const qsizetype reference = unshowableReferenceAtEnd(QStringView(data, out)); reference >= 0) {
                out = reference;
                continue;
            }
        }
        data[out++] = c;
    }
    text.truncate(out);
    return text;
}

#include "ReleaseNotesView.moc"

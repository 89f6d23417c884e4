#include "update/ReleaseNotesView.h"

#include "update/NotePictures.h"
#include "update/RebuiltNotes.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QTextDocument>
#include <QTextDocumentFragment>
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

// The notes' document: every resource it is asked for is answered here with nothing, never by Qt's own
// loading (which opens any name as a local file and reads all of it). The pictures the view keeps are
// found before this is asked.
class NotesDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        // Nothing, as an answer: an empty one would send Qt to its own loading. Kept, so that each
        // paint asks no more.
        const QVariant answer = QByteArray();
        addResource(type, name, answer);
        return answer;
    }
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

// Small notes go in whole; longer ones a part per event-loop step.
constexpr qsizetype kNotesWhole = 16 * 1024;
constexpr qsizetype kNotesPart = 8 * 1024;

ReleaseNotesView::~ReleaseNotesView() = default;

void ReleaseNotesView::startNotes(const QString& notes, bool html, const QUrl& base)
{
    clearNotes();
    m_pending = std::make_unique<RebuiltNotes>(notes, html, base, palette().color(QPalette::Link),
                                               [this](const QString& address) { return addPicture(address); });
}

bool ReleaseNotesView::addNotesPart()
{
    if (!m_pending)
        return false;
    if (m_pending->parsing())
        return true;
    if (m_pending->addTo(document(), m_partsIn++ == 0 ? kNotesWhole : kNotesPart))
        return true;
    m_pending.reset();
    return false;
}

bool ReleaseNotesView::notesParsing() const
{
    return m_pending && m_pending->parsing();
}

void ReleaseNotesView::clearNotes()
{
    m_pending.reset();
    m_partsIn = 0;
    clear();
    // The pictures of earlier notes go with them, and the new ones start with the whole budget.
    document()->clear();
    m_pictureBudgetLeft = kPictureBudget;
}

QString ReleaseNotesView::addPicture(const QString& address)
{
    const std::optional<QByteArray> payload = dataPayload(QUrl(address));
    if (!payload)
        return {};
    const QImage picture = NotePictures::decode(*payload, m_pictureBudgetLeft);
    if (picture.isNull())
        return {};
    const QString name = QStringLiteral("notes-picture:%1").arg(++m_pictures);
    document()->addResource(QTextDocument::ImageResource, QUrl(name), picture);
    return name;
}

QMimeData* ReleaseNotesView::createMimeDataFromSelection() const
{
    // Text alone: Qt's own offers the selection as HTML and OpenDocument too, the latter made from a
    // copy of the document that loads its pictures' names from the disk.
    auto* data = new QMimeData;
    QString text = textCursor().selection().toPlainText();
    text.remove(QChar::ObjectReplacementCharacter);
    data->setText(text);
    return data;
}

bool ReleaseNotesView::event(QEvent* event)
{
    // No tool tip comes from the notes.
    if (event->type() == QEvent::ToolTip) {
        event->accept();
        return true;
    }
    return QTextBrowser::event(event);
}

bool ReleaseNotesView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        event->accept();
        return true;
    }
    return QTextBrowser::viewportEvent(event);
}

#include "ReleaseNotesView.moc"

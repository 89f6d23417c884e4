#include "update/ReleaseNotesView.h"

#include "platform/ExitGuard.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QScreen>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFormat>
#include <QTextObjectInterface>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {
std::atomic<int> g_buildsRunning{0};

// The notes' document: every resource it is asked for is answered here with nothing, never by Qt's own
// loading (which opens any name as a local file and reads all of it). The pictures the notes carry are
// its own resources, found before this is asked.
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

// A new document for the view, not yet laid out: a layout with the pictures' handler, drawing on the view.
NotesDocument* emptyDocument(QWidget* view, const QFont& font)
{
    auto* document = new NotesDocument(view);
    document->setDefaultFont(font);
    document->setUndoRedoEnabled(false);
    document->documentLayout()->setPaintDevice(view);
    document->documentLayout()->registerHandler(QTextFormat::ImageObject, new NotesPictures(document));
    return document;
}

// The markup up to most characters, cut between elements: never inside a tag, a reference or a character
// as a reader sees it (a grapheme cluster of the text it falls in).
QString cutBetweenElements(const QString& markup, qsizetype most)
{
    if (markup.size() <= most)
        return markup;
    QString cut = markup.first(most);
    const qsizetype tag = cut.lastIndexOf(QLatin1Char('<'));
    if (tag > cut.lastIndexOf(QLatin1Char('>')))
        cut.truncate(tag);
    const qsizetype reference = cut.lastIndexOf(QLatin1Char('&'));
    if (reference >= 0 && cut.indexOf(QLatin1Char(';'), reference) < 0)
        cut.truncate(reference);
    // The text the cut falls in runs from the last tag before it to the next after it; a word's worth
    // on either side tells where its clusters end.
    const qsizetype start = qMax(cut.lastIndexOf(QLatin1Char('>')) + 1, cut.size() - 1024);
    qsizetype end = markup.indexOf(QLatin1Char('<'), cut.size());
    end = qMin(end < 0 ? markup.size() : end, cut.size() + 256);
    if (start < cut.size() && cut.size() < end) {
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, markup.sliced(start, end - start));
        clusters.setPosition(cut.size() - start);
        if (!clusters.isAtBoundary())
            cut.truncate(start + qMax<qsizetype>(clusters.toPreviousBoundary(), 0));
    }
    return cut;
}

// What a build needs, all of it copied on the window's thread.
struct Job {
    quint64 generation = 0;
    ReadNotes notes;
    QString cutNotice;
    QFont font;
    QColor link;
    QString fixedFamily;
};

// The notes' document, built by Qt's importer with no view and no layout: nothing is laid out until a
// view gives it its width. The markup is ours (NotesReader): its pictures are named "notes-picture:<n>".
// Notes shown in part end with the notice that says so, escaped.
QTextDocument* build(const Job& job, const QString& markup, bool cut)
{
    auto* document = new NotesDocument;
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(job.font);
    // Links in the theme's link colour, as the view reads it when the notes come; code and pre in the
    // desktop's fixed font.
    QString fixed = job.fixedFamily;
    fixed.removeIf([](QChar c) { return c == u'"' || c == u'\\' || c == u';' || c == u'}'; });
    document->setDefaultStyleSheet(QStringLiteral("a { color: %1; text-decoration: underline; } code, pre { font-family: \"%2\"; }")
                                       .arg(job.link.name(), fixed));
    for (qsizetype i = 0; i < job.notes.pictures.size(); ++i)
        document->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("notes-picture:%1").arg(i + 1)),
                              job.notes.pictures.at(i));
    if (cut && !job.cutNotice.isEmpty())
        document->setHtml(markup + QLatin1String("<p style=\"margin-top:12px\"><i>") + job.cutNotice.toHtmlEscaped()
                          + QLatin1String("</i></p>"));
    else
        document->setHtml(markup);
    // Qt's importer gives code and pre a family alone; a fixed pitch keeps them fixed where that family
    // is missing.
    std::vector<std::pair<int, int>> fixedRuns;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QStringList families = fragment.charFormat().fontFamilies().toStringList();
            if (fragment.isValid() && !families.isEmpty() && families.first() == fixed)
                fixedRuns.emplace_back(fragment.position(), fragment.length());
        }
    }
    QTextCharFormat pitch;
    pitch.setFontFixedPitch(true);
    for (const auto& [position, length] : fixedRuns) {
        QTextCursor cursor(document);
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(pitch);
    }
    return document;
}

// A built document on its way to the view: deleted with the message that carries it when the view
// is gone before it comes.
struct Built {
    explicit Built(QTextDocument* built)
        : document(built)
    {
    }
    ~Built() { delete document; }
    Built(const Built&) = delete;
    Built& operator=(const Built&) = delete;
    QTextDocument* release() { return std::exchange(document, nullptr); }
    QTextDocument* document;
};
} // namespace

// Shared by the view and its build thread. The view may go at any moment of a build: the thread then
// finds no view here, and deletes what it built itself.
struct ReleaseNotesView::Builder {
    std::mutex mutex;
    ReleaseNotesView* view = nullptr;
    QThread* home = nullptr;
    std::optional<Job> queued;
    bool running = false;
};

ReleaseNotesView::ReleaseNotesView(QWidget* parent)
    : QTextBrowser(parent)
    , m_builder(std::make_shared<Builder>())
{
    m_builder->view = this;
    m_builder->home = thread();
    setDocument(emptyDocument(viewport(), document()->defaultFont()));
    static bool watched = false;
    if (!std::exchange(watched, true)) {
        // A build still running when the program ends would have Qt's statics torn down under it. The
        // application's own handler has saved the record and the settings by now (it was connected
        // first): the process leaves at once, as the quit must not wait for a build.
        QCoreApplication* application = QCoreApplication::instance();
        connect(application, &QCoreApplication::aboutToQuit, application, [] {
            if (g_buildsRunning.load() > 0)
                ExitGuard::leaveNow(0);
        });
    }
}

ReleaseNotesView::~ReleaseNotesView()
{
    std::lock_guard lock(m_builder->mutex);
    m_builder->view = nullptr;
    m_builder->queued.reset();
}

QVariant ReleaseNotesView::loadResource(int type, const QUrl& name)
{
    // The browser's own loading (a source set, a link followed) gets the document's answers too.
    return document()->resource(type, name);
}

int ReleaseNotesView::buildsRunning()
{
    return g_buildsRunning.load();
}

void ReleaseNotesView::showNotes(const ReadNotes& notes)
{
    clearNotes();
    if (notes.markup.isEmpty())
        return;
    Job job{m_generation, notes, m_cutNotice, font(), palette().color(QPalette::Link),
            QFontDatabase::systemFont(QFontDatabase::FixedFont).family()};
    m_building = true;
    {
        std::lock_guard lock(m_builder->mutex);
        m_builder->queued = std::move(job);
        // A thread at work takes these next: one build at a time.
        if (m_builder->running)
            return;
        m_builder->running = true;
        g_buildsRunning.fetch_add(1);
        try {
            std::thread(runBuilds, m_builder).detach();
            return;
        } catch (const std::system_error&) {
            g_buildsRunning.fetch_sub(1);
            m_builder->running = false;
            job = std::move(*m_builder->queued);
            m_builder->queued.reset();
        }
    }
    // No thread to be had (a thread limit): the start built here, never waiting on one.
    const QString start = cutBetweenElements(job.notes.markup, kFirstPart);
    take(build(job, start, job.notes.cut || start.size() < job.notes.markup.size()), job.generation, true);
}

void ReleaseNotesView::runBuilds(const std::shared_ptr<Builder>& builder)
{
    for (;;) {
        std::optional<Job> job;
        {
            std::lock_guard lock(builder->mutex);
            job.swap(builder->queued);
            if (!job) {
                builder->running = false;
                break;
            }
        }
        const QString& markup = job->notes.markup;
        for (const bool whole : {markup.size() <= kFirstPart, true}) {
            // The start alone is no cut: the whole follows.
            std::unique_ptr<QTextDocument> built(
                build(*job, whole ? markup : cutBetweenElements(markup, kFirstPart), whole && job->notes.cut));
            std::lock_guard lock(builder->mutex);
            // Notes queued since supersede these; a view gone takes nothing.
            if (!builder->view || builder->queued)
                break;
            built->moveToThread(builder->home);
            auto carried = std::make_shared<Built>(built.release());
            QMetaObject::invokeMethod(
                builder->view,
                [view = builder->view, carried, generation = job->generation, whole] {
                    view->take(carried->release(), generation, whole);
                },
                Qt::QueuedConnection);
            if (whole)
                break;
        }
    }
    g_buildsRunning.fetch_sub(1);
}

void ReleaseNotesView::take(QTextDocument* built, quint64 generation, bool whole)
{
    std::unique_ptr<QTextDocument> document(built);
    if (!document || generation != m_generation)
        return;
    m_building = !whole;
    // Nothing is laid out before the handler is there: a document with no page size lays out nothing,
    // and the view gives it its width.
    document->setPageSize(QSizeF(0, 0));
    // The handler and the paint device before the view lays out the first step.
    document->setParent(this);
    document->documentLayout()->setPaintDevice(viewport());
    document->documentLayout()->registerHandler(QTextFormat::ImageObject, new NotesPictures(document.get()));
    // The caret's width is the layout's, and the layout is the document's.
    const int caret = cursorWidth();
    // The whole after its start: read on from where the reader is.
    const int scrolled = verticalScrollBar()->value();
    QTextDocument* old = this->document();
    setDocument(document.release());
    setCursorWidth(caret);
    delete old;
    verticalScrollBar()->setValue(scrolled);
    if (whole)
        Q_EMIT notesShown();
}

void ReleaseNotesView::setCutNotice(const QString& notice)
{
    m_cutNotice = notice;
}

bool ReleaseNotesView::building() const
{
    return m_building;
}

void ReleaseNotesView::clearNotes()
{
    ++m_generation;
    m_building = false;
    {
        std::lock_guard lock(m_builder->mutex);
        m_builder->queued.reset();
    }
    // The pictures of earlier notes go with them.
    document()->clear();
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

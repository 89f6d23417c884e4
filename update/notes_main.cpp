// The release notes' reading process: the body on standard input, the Content-Type and whether the body
// was cut short as arguments; the framed answer on standard output (update/NotesAnswer). It runs with
// bounds the system holds it to, whatever the parser or a decoder does between two allocations.
#include "update/NoteLimits.h"
#include "update/NotePictures.h"
#include "update/NotesAnswer.h"
#include "update/NotesEncoding.h"
#include "update/NotesMarkup.h"

#include <QBuffer>
#include <QImageReader>
#include <QSemaphore>
#include <QTextDocument>
#include <QThreadPool>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// Notes not said to be HTML are read as HTML when their start looks like it.
constexpr qsizetype kSniffed = 16 * 1024;

[[noreturn]] void overMemory()
{
    std::_Exit(NoteLimits::kExitOverMemory);
}

// Qt converts large pictures on its pool's threads, and waits for them: a thread that cannot start
// under the bound on memory would be waited for ever. Started here, before it, and kept.
void startConversionThreads()
{
    constexpr int kThreads = 2;
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(kThreads);
    pool->setExpiryTimeout(-1);
    QSemaphore ready;
    QSemaphore go;
    for (int i = 0; i < kThreads; ++i)
        pool->start([&] {
            ready.release();
            go.acquire();
        });
    ready.acquire(kThreads);
    go.release(kThreads);
    pool->waitForDone();
}

// The picture decoders are loaded before the bound on memory is set, so that it bounds the work alone.
void loadDecoders()
{
    for (const char* format : {"png", "jpeg", "gif", "webp", "bmp"}) {
        QBuffer empty;
        empty.open(QIODevice::ReadOnly);
        QImageReader reader(&empty, format);
        reader.setAutoDetectImageFormat(false);
        reader.canRead();
    }
}

bool readAll(QByteArray& body)
{
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (body.size() + got > NotesAnswer::kLargestBody)
            return false;
        body.append(chunk, got);
    }
}

bool writeAll(const QByteArray& answer)
{
    qsizetype at = 0;
    while (at < answer.size()) {
        const ssize_t written = ::write(STDOUT_FILENO, answer.constData() + at, size_t(answer.size() - at));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
    }
    return true;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3 && argc != 4)
        return NoteLimits::kExitMisused;
    NoteLimits::limitProcessorTime();
    // One heap for every thread: another arena would take 64 MiB of address space.
    mallopt(M_ARENA_MAX, 1);
    startConversionThreads();
    loadDecoders();
    if (!NoteLimits::limitMemory())
        return NoteLimits::kExitMisused;
    std::set_new_handler(overMemory);

    const QByteArray contentType(argv[1]);
    const bool cutShort = qstrcmp(argv[2], "cut") == 0;
    const QUrl base = argc == 4 ? QUrl::fromEncoded(QByteArray(argv[3]), QUrl::StrictMode) : QUrl();
    QByteArray body;
    if (!readAll(body))
        return NoteLimits::kExitMisused;

    const QString text = NotesEncoding::decode(body, NotesEncoding::sniff(body, contentType), cutShort);
    body = QByteArray();
    const bool html = contentType.toLower().contains("html") || Qt::mightBeRichText(text.first(qMin(text.size(), kSniffed)));
    ReadNotes notes;
    qint64 budgetLeft = NotePictures::kBudget;
    const auto picture = [&](const QByteArray& bytes) {
        if (notes.pictures.size() >= NotesAnswer::kMostPictures)
            return 0;
        const QImage decoded = NotePictures::decode(bytes, budgetLeft);
        if (decoded.isNull())
            return 0;
        notes.pictures.append(decoded);
        return int(notes.pictures.size());
    };
    bool cut = false;
    notes.markup = html ? NotesMarkup::fromHtml(text, picture, NotesMarkup::kBounds, base, &cut)
                        : NotesMarkup::fromText(text, NotesMarkup::kBounds, &cut);
    // Notes the download cut short are shown in part too.
    notes.cut = cut || cutShort;
    if (notes.markup.isEmpty())
        notes.pictures.clear();
    return writeAll(NotesAnswer::encode(notes)) ? 0 : NoteLimits::kExitMisused;
}

/*
 * Supplies the program's pictures and icons lazily from the resources folder. Each picture
 * accessor keeps its own function-local cache, which cached fills on the first successful load.
 * Icons are wrapped in DeferredIconEngine, which calls its maker the first time anything is
 * painted, measured or asked for and then keeps the result. program_icon prefers the desktop
 * theme's icon and falls back to the PNG files found at the fixed sizes. program_icon_file picks
 * the largest of those files.
 */
#include "core/Pictures.h"
#include "platform/Picture.h"
#include "platform/AppFolders.h"

#include <QFileInfo>
#include <QIcon>
#include <QIconEngine>
#include <QImageReader>
#include <QPixmap>
#include <memory>

namespace {
// Fills the cache from the resources folder, leaving it empty while the file does not load.
Picture* cached(std::unique_ptr<Picture>& cache, const char* fileName)
{
    // A failed load leaves the cache null, so the next call reads the file again.
    if (cache)
        return cache.get();
    const QString folder = AppFolders::resourcesFolder();
    if (!folder.isEmpty())
        cache = Picture::open(folder + QLatin1Char('/') + QLatin1String(fileName));
    return cache.get();
}
} // namespace

namespace {
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
const char* const kIconName = "zoka-restolo";

QString iconFile(int size)
{
    const QString folder = AppFolders::resourcesFolder();
    if (folder.isEmpty())
        return QString();
    // Example: size 48 gives <resources>/icons/hicolor/48x48/apps/zoka-restolo.png; %1 appears
    // twice, so both numbers of the size folder match.
    const QString path = folder + QStringLiteral("/icons/hicolor/%1x%1/apps/").arg(size) + QLatin1String(kIconName)
        + QStringLiteral(".png");
    // A missing file gives an empty string, which callers read as "skip this size".
    return QFileInfo::exists(path) ? path : QString();
}
} // namespace

namespace {
class DeferredIconEngine : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make)
        : m_make(std::move(make))
    {
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("deferred"); }
    // The copy takes both members: if the icon was already made, the clone holds it and a null
    // maker; otherwise the clone calls the maker on its own.
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    // Only this method calls the maker, at most once per engine; after that m_make is null and the
    // stored icon is returned, even when it is null.
    QIcon& icon()
    {
        if (m_make) {
            m_icon = m_make();
            m_make = nullptr;
        }
        return m_icon;
    }
    std::function<QIcon()> m_make;
    QIcon m_icon;
};
} // namespace

QIcon deferred_icon(std::function<QIcon()> make)
{
    // QIcon takes ownership of the engine it is given.
    return QIcon(new DeferredIconEngine(std::move(make)));
}

QIcon program_icon()
{
    return deferred_icon([] {
        // Read as PNG outright: QIcon::addFile would load every image plugin to sniff each file.
        QIcon own;
        for (int size : kIconSizes) {
            const QString file = iconFile(size);
            if (file.isEmpty())
                continue;
            // The format is fixed to PNG and detection is off, so no other reader is tried; an
            // unreadable file gives a null image.
            QImageReader reader(file, "png");
            reader.setAutoDetectImageFormat(false);
            own.addPixmap(QPixmap::fromImage(reader.read()));
        }
        // fromTheme returns own when the theme has no icon of that name, and own is empty when no
        // file was found.
        return QIcon::fromTheme(QLatin1String(kIconName), own);
    });
}

QString program_icon_file()
{
    // Walks the sizes from largest to smallest, so 256 is tried first and 16 last.
    for (auto size = std::rbegin(kIconSizes); size != std::rend(kIconSizes); ++size) {
        const QString file = iconFile(*size);
        if (!file.isEmpty())
            return file;
    }
    return QString();
}

// Each expansion gets its own static cache, so every picture loads on its own and is kept for the
// rest of the run.
#define RESTOLO_PICTURE(accessor, file)            \
    Picture* accessor()                            \
    {                                              \
        static std::unique_ptr<Picture> cache;     \
        return cached(cache, file);                \
    }

Picture* app_icon()
{
    static std::unique_ptr<Picture> cache;
    // Checked before loading, so Transparent is set only on the call that actually loads the
    // picture, never again on later calls.
    const bool loadedBefore = cache != nullptr;
    Picture* picture = cached(cache, "app_icon.png");
    if (picture && !loadedBefore)
        picture->Transparent = 1;
    return picture;
}

RESTOLO_PICTURE(app_icon_hit, "app_icon_hit.png")
RESTOLO_PICTURE(app_icon_mask, "app_icon_mask.png")
RESTOLO_PICTURE(main_window, "main_window.png")
RESTOLO_PICTURE(main_window_mask, "main_window_mask.png")
RESTOLO_PICTURE(close_button, "close_button.tiff")
RESTOLO_PICTURE(reload, "reload.png")
RESTOLO_PICTURE(not_window, "not_window.png")
RESTOLO_PICTURE(not_window_mask, "not_window_mask.png")
RESTOLO_PICTURE(general, "general.png")
RESTOLO_PICTURE(templates1, "templates.png")
RESTOLO_PICTURE(updates, "updates.png")
RESTOLO_PICTURE(logo_servicecenter, "logo_servicecenter.png")
RESTOLO_PICTURE(bugreport, "bugreport.png")
RESTOLO_PICTURE(feedback, "feedback.png")
RESTOLO_PICTURE(release_notes, "release_notes.png")

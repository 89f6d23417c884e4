#include "core/Pictures.h"
#include "platform/Picture.h"
#include "platform/AppFolders.h"

#include <QFileInfo>
#include <QIcon>
#include <memory>

namespace {
// Fills the cache from the resources folder, leaving it empty while the file does not load.
Picture* cached(std::unique_ptr<Picture>& cache, const char* fileName)
{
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
    const QString path = folder + QStringLiteral("/icons/hicolor/%1x%1/apps/").arg(size) + QLatin1String(kIconName)
        + QStringLiteral(".png");
    return QFileInfo::exists(path) ? path : QString();
}
} // namespace

QIcon program_icon()
{
    QIcon own;
    for (int size : kIconSizes) {
        const QString file = iconFile(size);
        if (!file.isEmpty())
            own.addFile(file, QSize(size, size));
    }
    return QIcon::fromTheme(QLatin1String(kIconName), own);
}

QString program_icon_file()
{
    for (auto size = std::rbegin(kIconSizes); size != std::rend(kIconSizes); ++size) {
        const QString file = iconFile(*size);
        if (!file.isEmpty())
            return file;
    }
    return QString();
}

#define RESTOLO_PICTURE(accessor, file)            \
    Picture* accessor()                            \
    {                                              \
        static std::unique_ptr<Picture> cache;     \
        return cached(cache, file);                \
    }

Picture* app_icon()
{
    static std::unique_ptr<Picture> cache;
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

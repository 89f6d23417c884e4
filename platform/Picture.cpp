/*
 * Loads, builds and composes pictures, keeping every image in ARGB32 so that compose can treat
 * scanlines as QRgb arrays. open reads the file and an optional @2x companion of exactly double
 * size. compose folds the white-keying switch and a grey mask into alpha, and composed, composedAt
 * and toIcon choose which images to give it.
 */
#include "platform/Picture.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>

Picture::Picture(int width, int height)
    : image(width, height, QImage::Format_ARGB32)
{
    image.fill(Qt::white);
}

Picture::Picture(const QImage& source)
    : image(source.convertToFormat(QImage::Format_ARGB32))
{
}

namespace {
// Qt reads PNG itself: naming the format spares loading every image plugin to sniff the file.
void nameTheFormat(QImageReader& reader, const QString& path)
{
    if (QFileInfo(path).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0) {
        reader.setFormat("png");
        reader.setAutoDetectImageFormat(false);
    }
}
} // namespace

std::unique_ptr<Picture> Picture::open(const QString& path)
{
    QImageReader reader(path);
    nameTheFormat(reader, path);
    const QImage image = reader.read();
    if (image.isNull())
        return nullptr;
    auto picture = std::make_unique<Picture>(image);
    const QFileInfo file(path);
    const QString hiResPath =
        file.path() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral("@2x.") + file.suffix();
    if (QFileInfo::exists(hiResPath)) {
        QImageReader hiRes(hiResPath);
        nameTheFormat(hiRes, hiResPath);
        hiRes.setAutoTransform(false);
        QImage big = hiRes.read();
        // A companion of any other size, or one that fails to read, is ignored: a 32x32 picture
        // takes only a 64x64 one.
        if (big.size() == image.size() * 2) {
            big.setDevicePixelRatio(1.0);
            picture->image2x = big.convertToFormat(QImage::Format_ARGB32);
        }
    }
    return picture;
}

void Picture::setOwnedMask(std::unique_ptr<Picture> newMask)
{
    m_ownedMask = std::move(newMask);
    // mask follows the owned picture, so replacing the owned mask also repoints mask and frees the
    // old one.
    mask = m_ownedMask.get();
}

Picture* Picture::ownMask()
{
    if (!m_ownedMask)
        setOwnedMask(std::make_unique<Picture>(Width(), Height()));
    return m_ownedMask.get();
}

namespace {
QImage compose(const QImage& image, const QImage& maskSource, int transparent)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const QImage maskImage = maskSource.isNull() ? QImage() : maskSource.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const auto* maskLine = (!maskImage.isNull() && y < maskImage.height())
            ? reinterpret_cast<const QRgb*>(maskImage.constScanLine(y)) : nullptr;
        for (int x = 0; x < out.width(); ++x) {
            QRgb pixel = line[x];
            int alpha = qAlpha(pixel);
            // Only pure white (RGB ffffff, whatever its alpha) is keyed out.
            if (transparent == 1 && (pixel & 0x00ffffff) == 0x00ffffff)
                alpha = 0;
            if (maskLine && x < maskImage.width())
                alpha = alpha * (255 - qGray(maskLine[x])) / 255;
            line[x] = qRgba(qRed(pixel), qGreen(pixel), qBlue(pixel), alpha);
        }
    }
    return out;
}
} // namespace

QImage Picture::composed() const
{
    return compose(image, mask ? mask->image : QImage(), Transparent);
}

QImage Picture::composedAt(qreal devicePixelRatio) const
{
    // Falls back to the 1x result when the picture or its mask lacks a hi-res form, so the two
    // never mix scales.
    if (devicePixelRatio <= 1.0 || image2x.isNull() || (mask && mask->image2x.isNull()))
        return composed();
    QImage out = compose(image2x, mask ? mask->image2x : QImage(), Transparent);
    out.setDevicePixelRatio(2.0);
    return out;
}

QIcon Picture::toIcon() const
{
    QIcon icon(QPixmap::fromImage(composed()));
    if (!image2x.isNull() && (!mask || !mask->image2x.isNull()))
        icon.addPixmap(QPixmap::fromImage(composedAt(2.0)));
    return icon;
}

/*
 * Holds an ARGB32 image with an optional mask and composes the two into one image with alpha.
 * composed() keeps each pixel's alpha, clears it for pure white when Transparent is 1, and scales
 * it by the mask's inverse grey, so black in the mask keeps a pixel and white hides it. The mask
 * is either borrowed through mask or owned through setOwnedMask and ownMask.
 */
#include "controls/Picture.h"

#include <QFileInfo>
#include <QImageReader>

Picture::Picture(int width, int height)
    : image(width, height, QImage::Format_ARGB32)
{
    image.fill(Qt::white);
}

Picture::Picture(const QImage& source)
    : image(source.convertToFormat(QImage::Format_ARGB32))
{
}

std::unique_ptr<Picture> Picture::open(const QString& path)
{
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull())
        return nullptr;
    return std::make_unique<Picture>(image);
}

void Picture::setOwnedMask(std::unique_ptr<Picture> newMask)
{
    m_ownedMask = std::move(newMask);
    mask = m_ownedMask.get();
}

Picture* Picture::ownMask()
{
    if (!m_ownedMask)
        setOwnedMask(std::make_unique<Picture>(Width(), Height()));
    return m_ownedMask.get();
}

QImage Picture::composed() const
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const QImage maskImage = mask ? mask->image.convertToFormat(QImage::Format_ARGB32) : QImage();
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const auto* maskLine = (!maskImage.isNull() && y < maskImage.height())
            ? reinterpret_cast<const QRgb*>(maskImage.constScanLine(y)) : nullptr;
        for (int x = 0; x < out.width(); ++x) {
            QRgb pixel = line[x];
            int alpha = qAlpha(pixel);
            if (Transparent == 1 && (pixel & 0x00ffffff) == 0x00ffffff)
                alpha = 0;
            if (maskLine && x < maskImage.width())
                alpha = alpha * (255 - qGray(maskLine[x])) / 255;
            line[x] = qRgba(qRed(pixel), qGreen(pixel), qBlue(pixel), alpha);
        }
    }
    return out;
}

/*
 * Derives the pressed and disabled looks of a picture by drawing it onto a new picture and
 * treating pixels that are not pure white specially: pressed darkens them, disabled greys them in
 * a new mask. Alpha is ignored in the white test. When the source and its mask both carry hi-res
 * images, each function first calls itself on a picture built from them at double every measure,
 * and keeps that result's image as the new picture's image2x.
 */
#include "controls/DerivedPictures.h"
#include "platform/Picture.h"

#include <QColor>
#include <QPainter>

namespace DerivedPictures {
namespace {
constexpr QRgb kWhite = 0xffffffff;

void drawSource(Picture& target, const Picture& source, int x)
{
    QPainter g(&target.image);
    g.drawImage(x, 0, source.composed());
}

// Lowers the HSV value by exactly 0.2; a value that would fall below 0 gives black.
QRgb darker(QRgb pixel)
{
    const QColor c = QColor::fromRgb(pixel).toHsv();
    // Example: a value of 0.5 becomes 0.3, and 0.2 or less gives black.
    const float value = c.valueF() - 0.2f;
    if (value <= 0.0f)
        return qRgb(0, 0, 0);
    return QColor::fromHsvF(c.hsvHueF(), c.hsvSaturationF(), value).rgb();
}
// The hi-res form of a picture as a picture of its own (with its mask's hi-res form), or nothing.
std::unique_ptr<Picture> hiResOf(const Picture& source)
{
    // A mask without a hi-res form drops the hi-res look altogether.
    if (!source.hasHiRes() || (source.mask && !source.mask->hasHiRes()))
        return nullptr;
    auto big = std::make_unique<Picture>(source.image2x);
    big->Transparent = source.Transparent;
    if (source.mask)
        big->setOwnedMask(std::make_unique<Picture>(source.mask->image2x));
    return big;
}
} // namespace

std::unique_ptr<Picture> pressed(Picture& source, int height, int startX, int endX)
{
    // The hi-res look is derived the same way, at twice every measure.
    std::unique_ptr<Picture> big = hiResOf(source);
    if (big)
        big = pressed(*big, 2 * height, 2 * startX, 2 * endX);

    // Negative sizes give an empty picture.
    auto result = std::make_unique<Picture>(qMax(endX, 0), qMax(height, 0));
    drawSource(*result, source, startX);
    QImage& image = result->image;
    // Columns left of 0 are skipped, so a negative startX darkens from column 0.
    for (int x = qMax(startX, 0); x < endX; ++x) {
        for (int y = 0; y < height; ++y) {
            const QRgb c = image.pixel(x, y);
            // Setting the alpha bits compares only the colour: 0x00ffffff counts as white too.
            if ((c | 0xff000000) != kWhite)
                image.setPixel(x, y, darker(c));
        }
    }
    result->Transparent = 1;
    if (big)
        result->image2x = big->image;
    return result;
}

std::unique_ptr<Picture> disabled(Picture& source, int width, int height)
{
    // Set before hiResOf so the hi-res copy takes it too, and before drawSource so the source is
    // composed white-transparent.
    source.Transparent = 1;
    std::unique_ptr<Picture> big = hiResOf(source);
    if (big)
        big = disabled(*big, 2 * width, 2 * height);
    auto result = std::make_unique<Picture>(qMax(width, 0), qMax(height, 0));
    drawSource(*result, source, 0);
    QImage& mask = result->ownMask()->image;
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            const bool white = (result->image.pixel(x, y) | 0xff000000) == kWhite;
            mask.setPixel(x, y, white ? qRgb(255, 255, 255) : qRgb(125, 125, 125));
        }
    }
    if (big) {
        result->image2x = big->image;
        result->mask->image2x = big->mask->image;
    }
    return result;
}

} // namespace DerivedPictures

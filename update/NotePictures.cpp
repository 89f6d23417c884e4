#include "update/NotePictures.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>

namespace {
constexpr qint64 kMiB = 1024 * 1024;

// The formats a picture in the notes may come in: Qt's decoders of plain pixels, told by their first
// bytes. No other decoder is asked (an SVG picture would read the files its own elements name).
QByteArray pictureFormat(const QByteArray& data)
{
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (data.startsWith("\xff\xd8\xff"))
        return "jpeg";
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return "gif";
    if (data.startsWith("BM"))
        return "bmp";
    if (data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return "webp";
    return {};
}

// The picture, when its size read from its header fits what is left of the budget; what it takes is
// then charged. Should the header lie, the decoder may still not allocate more than it promised (to the
// next MiB), and a picture that comes out larger is charged what it takes, or dropped past the budget.
QImage pictureWithin(const QByteArray& data, qint64& left)
{
    const QByteArray format = pictureFormat(data);
    if (format.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    // Shown at four bytes a pixel; a decoder of deeper pixels takes more on the way.
    const QImage::Format decoded = reader.imageFormat();
    const int depth =
        decoded == QImage::Format_Invalid ? 32 : qMax(32, int(QImage::toPixelFormat(decoded).bitsPerPixel()));
    const qint64 promised = qint64(size.width()) * size.height() * depth / 8;
    if (promised > left)
        return {};
    reader.setAllocationLimit(int(std::max<qint64>(1, (promised + kMiB - 1) / kMiB)));
    QImage picture;
    if (!reader.read(&picture))
        return {};
    // Drawn as it is kept, with no conversion at each paint.
    if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32_Premultiplied)
        picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    const qint64 taken = qMax(promised, qint64(picture.sizeInBytes()));
    if (picture.isNull() || taken > left)
        return {};
    left -= taken;
    return picture;
}

} // namespace

QImage NotePictures::decode(const QByteArray& bytes, qint64& left)
{
    return pictureWithin(bytes, left);
}

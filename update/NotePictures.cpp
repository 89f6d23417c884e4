#include "update/NotePictures.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <optional>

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

// The PNG without its text chunks and its colour profile: the decoder inflates each (a few KB of zTXt
// come out as megabytes of text) and keeps the text in the picture, and the view draws neither. Nothing
// when the chunk list is broken: a chunk past the end, no IHDR first, no IEND.
std::optional<QByteArray> pngWithoutText(const QByteArray& png)
{
    constexpr qsizetype kSignature = 8;
    const auto* bytes = reinterpret_cast<const uchar*>(png.constData());
    QByteArray kept = png.first(kSignature);
    qsizetype at = kSignature;
    // A chunk is its length, type, data and CRC.
    while (png.size() - at >= 12) {
        const quint32 length = qFromBigEndian<quint32>(bytes + at);
        if (length > quint32(png.size() - at - 12))
            return std::nullopt;
        const QByteArrayView type(png.constData() + at + 4, 4);
        if ((at == kSignature) != (type == "IHDR"))
            return std::nullopt;
        const qsizetype whole = 12 + qsizetype(length);
        if (type != "tEXt" && type != "zTXt" && type != "iTXt" && type != "iCCP")
            kept += QByteArrayView(png.constData() + at, whole);
        at += whole;
        if (type == "IEND")
            return kept;
    }
    return std::nullopt;
}

// Whether a JPEG's scans stay few, counted before any is decoded: the decoder goes over the picture's
// coefficients once a scan, so 900 scans of 1,448 x 1,448 pixels hold the window's thread for over a
// second. libjpeg's own progressive scripts write 10 scans for colour and 6 a component otherwise; 8 a
// component leaves room for other encoders' scripts. A sequential JPEG decodes each component in one
// scan, all in one or one each. No when the markers are broken.
bool jpegScansFew(const QByteArray& jpeg)
{
    const auto* bytes = reinterpret_cast<const uchar*>(jpeg.constData());
    const qsizetype size = jpeg.size();
    int allowed = 0; // scans when progressive, components scanned when sequential; none before a frame
    bool progressive = false;
    bool framed = false;
    int spent = 0;
    qsizetype at = 2; // past SOI
    while (at < size) {
        if (bytes[at] != 0xff)
            return false;
        while (at < size && bytes[at] == 0xff) // fill bytes
            ++at;
        if (at >= size)
            break;
        const uchar marker = bytes[at++];
        if (marker == 0xd9) // EOI
            return true;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) // no segment
            continue;
        if (marker == 0x00 || marker == 0xd8 || size - at < 3)
            return false;
        const int length = bytes[at] << 8 | bytes[at + 1];
        if (length < 3 || length > size - at)
            return false;
        // A frame header (SOF0 to SOF15 but DHT, JPG and DAC), its components at offset 7; one a picture.
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
            if (length < 8 || framed || bytes[at + 7] == 0)
                return false;
            framed = true;
            progressive = (marker & 0x03) == 0x02;
            allowed = progressive ? 8 * bytes[at + 7] : bytes[at + 7];
        }
        if (marker == 0xda) {
            spent += progressive ? 1 : bytes[at + 2];
            if (spent > allowed)
                return false;
        }
        at += length;
        if (marker != 0xda)
            continue;
        // The entropy-coded data runs to the next marker but a stuffed 0 or a restart.
        while (at < size && !(bytes[at] == 0xff && at + 1 < size && bytes[at + 1] != 0x00
                              && !(bytes[at + 1] >= 0xd0 && bytes[at + 1] <= 0xd7)))
            ++at;
    }
    // Cut short: the decoder fills in the rest of what it has, as for any picture sent in part.
    return true;
}

// The bytes to hand to the decoder, when they have no cost it would not count: nothing when refused.
std::optional<QByteArray> decodable(const QByteArray& data, const QByteArray& format)
{
    if (format == "png")
        return pngWithoutText(data);
    if (format == "jpeg" && !jpegScansFew(data))
        return std::nullopt;
    // GIF and WebP: only the first frame is read, and the decoders skip the others unread.
    return data;
}

// The picture, when its size read from its header fits what is left of the budget. Every attempt is
// charged: its bytes when it goes no further than its header, what it was allowed when it is decoded,
// whether that succeeds or fails. Should the header lie, the decoder may still not allocate more than it
// promised (to the next MiB), and a picture that comes out larger is charged what it takes, or dropped
// past the budget.
QImage pictureWithin(const QByteArray& data, qint64& left)
{
    const qint64 read = data.size();
    const auto refused = [&left, read] {
        left -= std::min(left, read);
        return QImage();
    };
    if (left <= 0)
        return {};
    const QByteArray format = pictureFormat(data);
    if (format.isEmpty())
        return refused();
    const std::optional<QByteArray> bytes = decodable(data, format);
    if (!bytes)
        return refused();
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return refused();
    // Shown at four bytes a pixel; a decoder of deeper pixels takes more on the way.
    const QImage::Format decoded = reader.imageFormat();
    const int depth =
        decoded == QImage::Format_Invalid ? 32 : qMax(32, int(QImage::toPixelFormat(decoded).bitsPerPixel()));
    const qint64 promised = std::max(read, qint64(size.width()) * size.height() * depth / 8);
    if (promised > left)
        return refused();
    // Charged before it starts, so that a decode that fails has spent it too.
    left -= promised;
    // The limit is the whole program's: set for this picture alone.
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(int(std::max<qint64>(1, (promised + kMiB - 1) / kMiB)));
    QImage picture;
    const bool succeeded = reader.read(&picture);
    QImageReader::setAllocationLimit(limit);
    if (!succeeded)
        return {};
    // Drawn as it is kept, with no conversion at each paint.
    if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32_Premultiplied)
        picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    const qint64 beyond = std::max<qint64>(0, qint64(picture.sizeInBytes()) - promised);
    if (picture.isNull() || beyond > left)
        return {};
    left -= beyond;
    return picture;
}
} // namespace

QImage NotePictures::decode(const QByteArray& bytes, qint64& left)
{
    return pictureWithin(bytes, left);
}

#pragma once
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

// Pictures as their encoders write them, and the same bytes changed where a decoder's costs lie.

inline QByteArray encoded(const QImage& picture, const char* format, bool progressive = false, int quality = -1)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.setQuality(quality);
    if (!writer.write(picture))
        qFatal("cannot write a %s picture", format);
    return buffer.data();
}

inline QImage filled(int width, int height, const QColor& colour)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

// A PNG chunk: its length, type, data and the CRC-32 of type and data.
inline QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    chunk += type + data;
    quint32 crc = 0xffffffff;
    for (const char byte : chunk.mid(4)) {
        crc ^= uchar(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320 & (0u - (crc & 1)));
    }
    QByteArray sum(4, '\0');
    qToBigEndian<quint32>(~crc, sum.data());
    return chunk + sum;
}

// The JPEG with its last scan repeated until it has this many scans (the marker appears in a JPEG's data
// only as a marker).
inline QByteArray withScans(const QByteArray& jpeg, int scans)
{
    const qsizetype last = jpeg.lastIndexOf("\xff\xda");
    const qsizetype end = jpeg.lastIndexOf("\xff\xd9");
    const QByteArray scan = jpeg.mid(last, end - last);
    return jpeg.first(end) + scan.repeated(scans - int(jpeg.count("\xff\xda"))) + jpeg.mid(end);
}

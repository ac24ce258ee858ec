/*
 * Packs PNG images into one icon file held in memory. encode() asks type() for each entry's
 * four-letter code, while png() makes the bytes that callers put into the entries; nothing here
 * touches the disk.
 */
#include "standalone/IcnsWriter.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>

namespace pellora {

namespace {

void appendLength(QByteArray& bytes, quint32 length) {
    char big[4];
    qToBigEndian(length, big);
    bytes.append(big, 4);
}

}  // namespace

std::optional<QByteArray> IcnsWriter::type(int size) {
    switch (size) {
        case 16:
            return QByteArrayLiteral("icp4");
        case 32:
            return QByteArrayLiteral("icp5");
        case 64:
            return QByteArrayLiteral("icp6");
        case 128:
            return QByteArrayLiteral("ic07");
        case 256:
            return QByteArrayLiteral("ic08");
        case 512:
            return QByteArrayLiteral("ic09");
        case 1024:
            return QByteArrayLiteral("ic10");
    }
    return std::nullopt;
}

QByteArray IcnsWriter::png(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        return {};
    }
    return bytes;
}

std::optional<QByteArray> IcnsWriter::encode(const std::vector<Entry>& entries) {
    QByteArray body;
    for (const Entry& entry : entries) {
        const std::optional<QByteArray> entryType = type(entry.size);
        if (!entryType || entry.png.isEmpty()) {
            continue;
        }
        body += *entryType;
        // The length counts the four type bytes and the four length bytes as well, so a PNG of 100
        // bytes is recorded as 108.
        appendLength(body, static_cast<quint32>(8 + entry.png.size()));
        body += entry.png;
    }
    if (body.isEmpty()) {
        return std::nullopt;
    }
    QByteArray file = QByteArrayLiteral("icns");
    // The same rule holds for the whole file: with only that one entry the body is 108 bytes and
    // the file's length 116.
    appendLength(file, static_cast<quint32>(8 + body.size()));
    return file + body;
}

}  // namespace pellora

#pragma once

#include <QByteArray>
#include <QImage>

#include <array>
#include <optional>
#include <vector>

namespace pellora {

// Apple icon files: "icns" and the file's length, then one entry per size, each a four-letter
// type, its length and a PNG image (lengths big-endian, headers included).
class IcnsWriter {
public:
    // The sizes an app icon holds, smallest first.
    static constexpr std::array<int, 7> sizes{16, 32, 64, 128, 256, 512, 1024};

    struct Entry {
        int size;
        QByteArray png;
    };

    // The entry type of a square image of `size` pixels, or nothing for a size not in `sizes`.
    static std::optional<QByteArray> type(int size);
    // The image as PNG; empty when it cannot be encoded.
    static QByteArray png(const QImage& image);
    // The file holding the entries in the order given, skipping those of no known size or no
    // bytes; nothing when none is left.
    static std::optional<QByteArray> encode(const std::vector<Entry>& entries);
};

}  // namespace pellora

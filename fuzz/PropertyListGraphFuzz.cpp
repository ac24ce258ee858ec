// Binary property lists built from a compact description of their object graph, so that
// mutations reshape nesting and sharing instead of breaking the format. Object i is read from
// the input bytes in turn; a reference is a forward distance, i + 1 + d, and one past the end
// means the closing text object:
//   0x00-0x3F  an array of one reference, of distance b
//   0x40-0x7F  an array of (b & 7) + 2 references, one byte each
//   0x80-0x9F  a dictionary of (b & 7) + 1 entries: a key's and a value's reference each
//   0xA0-0xBF  the integer b & 31          0xC0-0xDF  text of b & 31 letters
//   0xE0-0xE7  a real   0xE8-0xEF  a Boolean   0xF0-0xF7  a date   0xF8-0xFF  data
#include "PropertyListChecks.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct Node {
    QByteArray head;                       // the marker and what follows it, up to references
    std::vector<std::uint64_t> distances;  // a dictionary's keys first, then its values
};

QByteArray bigEndian(std::uint64_t value, int length) {
    QByteArray bytes(length, '\0');
    for (int i = length - 1; i >= 0; --i) {
        bytes[i] = char(value & 0xFF);
        value >>= 8;
    }
    return bytes;
}

QByteArray binaryFromGraph(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    std::vector<Node> nodes;
    while (at < size) {
        const std::uint8_t b = next();
        Node node;
        if (b < 0x40) {
            node.head = QByteArray(1, char(0xA1));
            node.distances = {b};
        } else if (b < 0x80) {
            const int count = (b & 7) + 2;
            node.head = QByteArray(1, char(0xA0 | count));
            for (int i = 0; i < count; ++i) {
                node.distances.push_back(next());
            }
        } else if (b < 0xA0) {
            const int count = (b & 7) + 1;
            node.head = QByteArray(1, char(0xD0 | count));
            std::vector<std::uint64_t> keys;
            std::vector<std::uint64_t> values;
            for (int i = 0; i < count; ++i) {
                keys.push_back(next());
                values.push_back(next());
            }
            node.distances = keys;
            node.distances.insert(node.distances.end(), values.begin(), values.end());
        } else if (b < 0xC0) {
            node.head = QByteArray(1, char(0x10)) + char(b & 31);
        } else if (b < 0xE0) {
            const int length = b & 31;
            node.head = QByteArray(1, char(0x5F)) + char(0x10) + char(length);
            for (int i = 0; i < length; ++i) {
                node.head += char('a' + i % 26);
            }
        } else if (b < 0xE8) {
            const double value = (b & 7) / 4.0;
            std::uint64_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            node.head = char(0x23) + bigEndian(bits, 8);
        } else if (b < 0xF0) {
            node.head = QByteArray(1, char(0x08 | (b & 1)));
        } else if (b < 0xF8) {
            const double seconds = (b & 7) * 1e8 + 0.5;
            std::uint64_t bits;
            std::memcpy(&bits, &seconds, sizeof bits);
            node.head = char(0x33) + bigEndian(bits, 8);
        } else {
            node.head = QByteArray(1, char(0x40 | (b & 7))) + QByteArray(b & 7, char(b));
        }
        nodes.push_back(std::move(node));
    }
    nodes.push_back(Node{QByteArray("\x53"
                                    "end"),
                         {}});

    const std::uint64_t last = nodes.size() - 1;
    QByteArray bytes = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (std::uint64_t i = 0; i < nodes.size(); ++i) {
        offsets.push_back(std::uint64_t(bytes.size()));
        bytes += nodes[i].head;
        for (std::uint64_t distance : nodes[i].distances) {
            bytes += bigEndian(std::min(i + 1 + distance, last), 2);
        }
    }
    const std::uint64_t table = std::uint64_t(bytes.size());
    for (std::uint64_t offset : offsets) {
        bytes += bigEndian(offset, 4);
    }
    bytes += QByteArray(6, '\0') + char(4) + char(2) + bigEndian(nodes.size(), 8) +
             bigEndian(0, 8) + bigEndian(table, 8);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 60000) {
        return 0;  // references are two bytes wide
    }
    pellora::fuzz::checkPropertyList(binaryFromGraph(data, size));
    return 0;
}

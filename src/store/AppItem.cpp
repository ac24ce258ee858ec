/*
 * Reads and writes one application entry as a small JSON object. Reading takes the keys in
 * whatever order they come and consumes the whole value even when it is refused, so that a list
 * being read can go on behind it.
 */
#include "store/AppItem.h"

#include "store/JsonReader.h"
#include "store/JsonWriter.h"

#include <cstring>

namespace pellora {

std::optional<AppItem> AppItem::read(JsonReader& reader) {
    if (reader.peek() != JsonReader::Kind::object) {
        reader.skipValue();
        return std::nullopt;
    }
    // The last value of each key counts; a value that is no text leaves it unset.
    std::optional<QString> name;
    std::optional<QString> bundleID;
    auto readText = [&reader](std::optional<QString>& field) {
        if (reader.peek() == JsonReader::Kind::string) {
            field = reader.readString();
        } else {
            // Clears an earlier good value: with "name" given first as text and then as a number,
            // the item has no name and is refused.
            field.reset();
            reader.skipValue();
        }
    };
    reader.beginObject();
    while (const std::optional<QByteArrayView> key = reader.nextKey()) {
        if (key->size() == 4 && std::memcmp(key->data(), "name", 4) == 0) {
            readText(name);
        } else if (key->size() == 8 && std::memcmp(key->data(), "bundleID", 8) == 0) {
            readText(bundleID);
        } else {
            reader.skipValue();
        }
    }
    if (reader.failed() || !name || !bundleID) {
        return std::nullopt;
    }
    return AppItem{std::move(*name), std::move(*bundleID)};
}

// Of the two keys, "bundleID" sorts before "name", so it is written first in sorted order and last
// in stored order.
void AppItem::write(JsonWriter& writer, KeyOrder order) const {
    writer.beginObject();
    if (order == KeyOrder::sorted) {
        writer.key(QLatin1String("bundleID"));
        writer.value(bundleID);
    }
    writer.key(QLatin1String("name"));
    writer.value(name);
    if (order == KeyOrder::stored) {
        writer.key(QLatin1String("bundleID"));
        writer.value(bundleID);
    }
    writer.endObject();
}

}  // namespace pellora

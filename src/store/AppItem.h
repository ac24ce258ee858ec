#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace pellora {
class JsonReader;
class JsonWriter;

// One application in a group. Lists find an item by its bundle identifier; equality also
// compares the name, so two items with one identity may still differ.
struct AppItem {
    QString name;
    QString bundleID;

    const QString& id() const { return bundleID; }

    bool operator==(const AppItem&) const = default;

    // {"name": ..., "bundleID": ...}; both are required text. Nothing when the value is no
    // readable item; the reader has failed only when the text itself is malformed.
    static std::optional<AppItem> read(JsonReader& reader);
    enum class KeyOrder { stored, sorted };
    void write(JsonWriter& writer, KeyOrder order = KeyOrder::stored) const;
};

inline size_t qHash(const AppItem& item, size_t seed = 0) {
    return qHashMulti(seed, item.name, item.bundleID);
}

}  // namespace pellora

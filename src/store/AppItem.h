#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace pellora {

// One application in a group. Lists find an item by its bundle identifier; equality also
// compares the name, so two items with one identity may still differ.
struct AppItem {
    QString name;
    QString bundleID;

    const QString& id() const { return bundleID; }

    bool operator==(const AppItem&) const = default;

    // {"name": ..., "bundleID": ...}; both are required text.
    static std::optional<AppItem> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;
};

inline size_t qHash(const AppItem& item, size_t seed = 0) {
    return qHashMulti(seed, item.name, item.bundleID);
}

}  // namespace pellora

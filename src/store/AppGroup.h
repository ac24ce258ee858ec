#pragma once

#include "store/AppItem.h"
#include "store/GroupIconFill.h"
#include "store/GroupIconStyle.h"
#include "store/PopupAnchor.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace pellora {
class JsonReader;
class JsonWriter;

// One named group of applications with its tile look and its popup overrides. The same JSON
// object is used by the groups file, the defaults mirror, backups and standalone copies.
struct AppGroup {
    QUuid id;
    QString name;
    QString emoji;
    QList<AppItem> apps;
    bool isPinned = false;
    bool isStandalone = false;
    std::optional<QString> iconName;
    GroupIconStyle iconStyle = GroupIconStyle::emoji;
    std::optional<QString> iconColor;  // "#RRGGBB"
    GroupIconFill iconFill = GroupIconFill::solid;
    // Overrides of the global popup settings; absent means "follow the global value".
    std::optional<std::int64_t> popupColumns;
    std::optional<std::int64_t> popupMaxRows;
    std::optional<bool> popupShowsTitles;
    std::optional<PopupAnchor> popupAnchor;

    // The synthetic "Most Used" group's identifier; never stored.
    static constexpr QUuid mostUsedID{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

    // A new group with a fresh identifier and every other field at its creation value.
    static AppGroup created(QString name, QString emoji, QList<AppItem> apps = {});

    bool operator==(const AppGroup&) const = default;

    // Lenient reading: the four required keys and the types of the flags and texts must be
    // right; unrecognised look and popup values fall back instead of failing. A key given more
    // than once counts with its last value. Nothing when the value is no readable group; the
    // reader has failed only when the text itself is malformed.
    static std::optional<AppGroup> read(JsonReader& reader);
    // Unset optional fields leave no key. The groups file keeps its own key order; backups
    // list every object's keys sorted.
    enum class KeyOrder { stored, sorted };
    void write(JsonWriter& writer, KeyOrder order = KeyOrder::stored) const;

    // The same through Qt's JSON values, for documents that hold a group among other things.
    static std::optional<AppGroup> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;

    // A JSON array of groups, read in one piece: one unreadable group fails the whole array.
    static std::optional<QList<AppGroup>> decodeList(const QByteArray& json);
    // Compact JSON array.
    static QByteArray encodeList(const QList<AppGroup>& groups);
};

}  // namespace pellora

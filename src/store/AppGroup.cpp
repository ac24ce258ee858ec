#include "store/AppGroup.h"

#include "store/UuidText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>

#include <cmath>

namespace pellora {

namespace {

const QLatin1String idKey("id");
const QLatin1String nameKey("name");
const QLatin1String emojiKey("emoji");
const QLatin1String appsKey("apps");
const QLatin1String isPinnedKey("isPinned");
const QLatin1String isStandaloneKey("isStandalone");
const QLatin1String iconNameKey("iconName");
const QLatin1String iconStyleKey("iconStyle");
const QLatin1String iconColorKey("iconColor");
const QLatin1String iconFillKey("iconFill");
const QLatin1String popupColumnsKey("popupColumns");
const QLatin1String popupMaxRowsKey("popupMaxRows");
const QLatin1String popupShowsTitlesKey("popupShowsTitles");
const QLatin1String popupAnchorKey("popupAnchor");

// Absent or null reads as false; anything but a Boolean is an error.
bool readFlag(const QJsonObject& object, QLatin1String key, bool& ok) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        return false;
    }
    if (!value.isBool()) {
        ok = false;
        return false;
    }
    return value.toBool();
}

// Absent or null reads as absent; anything but text is an error.
std::optional<QString> readOptionalText(const QJsonObject& object, QLatin1String key, bool& ok) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isString()) {
        ok = false;
        return std::nullopt;
    }
    return value.toString();
}

// Text when the value is text; anything else is ignored.
std::optional<QString> textIfAny(const QJsonObject& object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// A signed 64-bit integer: an integer literal in range, or a number with no fraction in range
// (4.0 and 1e2 count, 4.5 and 1e30 do not). Anything else is ignored.
std::optional<std::int64_t> integerIfAny(const QJsonObject& object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const QVariant exact = value.toVariant();
    if (exact.typeId() == QMetaType::LongLong) {
        return exact.toLongLong();
    }
    const double number = value.toDouble();
    constexpr double limit = 9223372036854775808.0;  // 2^63
    if (!std::isfinite(number) || number != std::trunc(number) || number < -limit ||
        number >= limit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
}

std::optional<bool> booleanIfAny(const QJsonObject& object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

}  // namespace

AppGroup AppGroup::created(QString name, QString emoji, QList<AppItem> apps) {
    AppGroup group;
    group.id = QUuid::createUuid();
    group.name = std::move(name);
    group.emoji = std::move(emoji);
    group.apps = std::move(apps);
    return group;
}

std::optional<AppGroup> AppGroup::fromJson(const QJsonValue& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    AppGroup group;

    const QJsonValue id = object.value(idKey);
    if (!id.isString()) {
        return std::nullopt;
    }
    const std::optional<QUuid> uuid = uuidFromString(id.toString());
    if (!uuid) {
        return std::nullopt;
    }
    group.id = *uuid;

    const QJsonValue name = object.value(nameKey);
    const QJsonValue emoji = object.value(emojiKey);
    const QJsonValue apps = object.value(appsKey);
    if (!name.isString() || !emoji.isString() || !apps.isArray()) {
        return std::nullopt;
    }
    group.name = name.toString();
    group.emoji = emoji.toString();
    const QJsonArray appArray = apps.toArray();
    group.apps.reserve(appArray.size());
    for (const QJsonValue& app : appArray) {
        std::optional<AppItem> item = AppItem::fromJson(app);
        if (!item) {
            return std::nullopt;
        }
        group.apps.append(std::move(*item));
    }

    bool ok = true;
    group.isPinned = readFlag(object, isPinnedKey, ok);
    group.isStandalone = readFlag(object, isStandaloneKey, ok);
    group.iconName = readOptionalText(object, iconNameKey, ok);
    group.iconColor = readOptionalText(object, iconColorKey, ok);
    if (!ok) {
        return std::nullopt;
    }

    const auto style = textIfAny(object, iconStyleKey);
    group.iconStyle = style ? groupIconStyleFromRawValue(*style).value_or(GroupIconStyle::emoji)
                            : GroupIconStyle::emoji;
    const auto fill = textIfAny(object, iconFillKey);
    group.iconFill = fill ? groupIconFillFromRawValue(*fill).value_or(GroupIconFill::solid)
                          : GroupIconFill::solid;
    group.popupColumns = integerIfAny(object, popupColumnsKey);
    group.popupMaxRows = integerIfAny(object, popupMaxRowsKey);
    group.popupShowsTitles = booleanIfAny(object, popupShowsTitlesKey);
    const auto anchor = textIfAny(object, popupAnchorKey);
    group.popupAnchor = anchor ? popupAnchorFromRawValue(*anchor) : std::nullopt;
    return group;
}

QJsonObject AppGroup::toJson() const {
    QJsonArray appArray;
    for (const AppItem& app : apps) {
        appArray.append(app.toJson());
    }
    QJsonObject object{
        {idKey, uuidString(id)},
        {nameKey, name},
        {emojiKey, emoji},
        {appsKey, appArray},
        {isPinnedKey, isPinned},
        {isStandaloneKey, isStandalone},
        {iconStyleKey, rawValue(iconStyle)},
        {iconFillKey, rawValue(iconFill)},
    };
    if (iconName) {
        object.insert(iconNameKey, *iconName);
    }
    if (iconColor) {
        object.insert(iconColorKey, *iconColor);
    }
    if (popupColumns) {
        object.insert(popupColumnsKey, static_cast<qint64>(*popupColumns));
    }
    if (popupMaxRows) {
        object.insert(popupMaxRowsKey, static_cast<qint64>(*popupMaxRows));
    }
    if (popupShowsTitles) {
        object.insert(popupShowsTitlesKey, *popupShowsTitles);
    }
    if (popupAnchor) {
        object.insert(popupAnchorKey, rawValue(*popupAnchor));
    }
    return object;
}

std::optional<QList<AppGroup>> AppGroup::decodeList(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    const QJsonArray array = document.array();
    QList<AppGroup> groups;
    groups.reserve(array.size());
    for (const QJsonValue& value : array) {
        std::optional<AppGroup> group = fromJson(value);
        if (!group) {
            return std::nullopt;
        }
        groups.append(std::move(*group));
    }
    return groups;
}

QByteArray AppGroup::encodeList(const QList<AppGroup>& groups) {
    QJsonArray array;
    for (const AppGroup& group : groups) {
        array.append(group.toJson());
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

}  // namespace pellora

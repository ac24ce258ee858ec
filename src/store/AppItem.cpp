#include "store/AppItem.h"

namespace pellora {

std::optional<AppItem> AppItem::fromJson(const QJsonValue& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const QJsonValue name = object.value(QLatin1String("name"));
    const QJsonValue bundleID = object.value(QLatin1String("bundleID"));
    if (!name.isString() || !bundleID.isString()) {
        return std::nullopt;
    }
    return AppItem{name.toString(), bundleID.toString()};
}

QJsonObject AppItem::toJson() const {
    return QJsonObject{{QLatin1String("name"), name}, {QLatin1String("bundleID"), bundleID}};
}

}  // namespace pellora

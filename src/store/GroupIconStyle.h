#pragma once

#include <QString>

#include <optional>

namespace pellora {

// How a group's tile icon is drawn; stored as its raw string.
enum class GroupIconStyle { emoji, grid };

inline QString rawValue(GroupIconStyle style) {
    return style == GroupIconStyle::grid ? QStringLiteral("grid") : QStringLiteral("emoji");
}

// Only the exact raw strings.
inline std::optional<GroupIconStyle> groupIconStyleFromRawValue(const QString& raw) {
    if (raw == QLatin1String("emoji")) {
        return GroupIconStyle::emoji;
    }
    if (raw == QLatin1String("grid")) {
        return GroupIconStyle::grid;
    }
    return std::nullopt;
}

}  // namespace pellora

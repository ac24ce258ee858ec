#pragma once

#include <QString>

#include <optional>

namespace pellora {

// Background treatment of a group's tile; stored as its raw string.
enum class GroupIconFill { solid, gradient, glass };

inline QString rawValue(GroupIconFill fill) {
    switch (fill) {
        case GroupIconFill::gradient:
            return QStringLiteral("gradient");
        case GroupIconFill::glass:
            return QStringLiteral("glass");
        case GroupIconFill::solid:
            break;
    }
    return QStringLiteral("solid");
}

// Only the exact raw strings.
inline std::optional<GroupIconFill> groupIconFillFromRawValue(const QString& raw) {
    if (raw == QLatin1String("solid")) {
        return GroupIconFill::solid;
    }
    if (raw == QLatin1String("gradient")) {
        return GroupIconFill::gradient;
    }
    if (raw == QLatin1String("glass")) {
        return GroupIconFill::glass;
    }
    return std::nullopt;
}

}  // namespace pellora

#pragma once

#include <QString>

#include <optional>

namespace pellora {

// Where the panel opens next to the Dock; stored as its raw string. Serves as a group's
// override and as the global setting.
enum class PopupAnchor { dockCenter, dockIcon };

inline QString rawValue(PopupAnchor anchor) {
    return anchor == PopupAnchor::dockIcon ? QStringLiteral("dockIcon")
                                           : QStringLiteral("dockCenter");
}

// Only the exact raw strings.
inline std::optional<PopupAnchor> popupAnchorFromRawValue(const QString& raw) {
    if (raw == QLatin1String("dockCenter")) {
        return PopupAnchor::dockCenter;
    }
    if (raw == QLatin1String("dockIcon")) {
        return PopupAnchor::dockIcon;
    }
    return std::nullopt;
}

}  // namespace pellora

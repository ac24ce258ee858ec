#pragma once

#include <QLatin1String>

namespace pellora {

// The program's in-process notices, posted on platform::NotificationCenter with no sender.
// They let the hot keys, the tray item, the actions and the views reach the panel without
// holding it.

// Shows the panel.
inline constexpr QLatin1String showPanelNotification{"Pellora.showPanel"};
// Hides the panel.
inline constexpr QLatin1String closePanelNotification{"Pellora.closePanel"};
// Selects the group bound to a digit, else the group at that position. User info: "digit".
inline constexpr QLatin1String selectGroupShortcutNotification{"Pellora.selectGroupShortcut"};
// Selects a group by its identifier. User info: "id".
inline constexpr QLatin1String selectGroupByIDNotification{"Pellora.selectGroupByID"};
// The panel content's desired size changed. User info: "size".
inline constexpr QLatin1String panelDesiredSizeChangedNotification{
    "Pellora.panelDesiredSizeChanged"};

// Between processes, on platform::DistributedNotificationCenter: a running standalone copy of
// the group whose identifier (uuidString) is the object reloads the group and repaints its tile.
inline constexpr QLatin1String repaintTileNotification{"com.pellora.repaintTile"};

namespace notificationKeys {
// An integer 1 to 9.
inline constexpr QLatin1String digit{"digit"};
// A group's QUuid.
inline constexpr QLatin1String id{"id"};
// The desired content size in points, a QSizeF.
inline constexpr QLatin1String size{"size"};
}  // namespace notificationKeys

}  // namespace pellora

/*
 * Copies the editable fields out of a group and lays them back over one. Both lists must name the
 * same fields, or an edit would be lost on writing back.
 */
#include "settings/DraftAppearance.h"

namespace pellora {

DraftAppearance::DraftAppearance(const AppGroup& group)
    : name(group.name),
      emoji(group.emoji),
      iconStyle(group.iconStyle),
      iconColor(group.iconColor),
      iconFill(group.iconFill),
      apps(group.apps),
      popupColumns(group.popupColumns),
      popupMaxRows(group.popupMaxRows),
      popupShowsTitles(group.popupShowsTitles),
      popupAnchor(group.popupAnchor) {}

// Takes the group by value, so the caller's own is untouched and fields outside the draft pass
// through.
AppGroup DraftAppearance::appliedTo(AppGroup group) const {
    group.name = name;
    group.emoji = emoji;
    group.iconStyle = iconStyle;
    group.iconColor = iconColor;
    group.iconFill = iconFill;
    group.apps = apps;
    group.popupColumns = popupColumns;
    group.popupMaxRows = popupMaxRows;
    group.popupShowsTitles = popupShowsTitles;
    group.popupAnchor = popupAnchor;
    return group;
}

}  // namespace pellora

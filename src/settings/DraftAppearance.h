#pragma once

#include "store/AppGroup.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace pellora {

// The ten fields of a group that the editor changes, edited as a copy and written back in one
// step. Identifier, pinned and standalone flags and icon name are not part of it.
struct DraftAppearance {
    QString name;
    QString emoji;
    GroupIconStyle iconStyle = GroupIconStyle::emoji;
    std::optional<QString> iconColor;
    // No control edits it; carried so that writing back keeps the group's own.
    GroupIconFill iconFill = GroupIconFill::solid;
    QList<AppItem> apps;
    std::optional<std::int64_t> popupColumns;
    std::optional<std::int64_t> popupMaxRows;
    std::optional<bool> popupShowsTitles;
    std::optional<PopupAnchor> popupAnchor;

    // The empty draft.
    DraftAppearance() = default;
    explicit DraftAppearance(const AppGroup& group);

    // `group` with these ten fields in place of its own.
    AppGroup appliedTo(AppGroup group) const;

    // Field by field; apps in order, so a reordering is a change.
    bool operator==(const DraftAppearance&) const = default;
};

}  // namespace pellora

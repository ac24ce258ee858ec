#pragma once

#include <QUuid>

namespace pellora {

// What a sidebar row of the settings window stands for, and so what the detail shows: one
// group by its identifier, or one of the panes.
struct SettingsSidebarItem {
    enum class Kind { group, theme, popup, shortcuts, siri, updates, backup };

    Kind kind = Kind::theme;
    // Only for a group.
    QUuid groupId;

    static SettingsSidebarItem group(const QUuid& id) { return {Kind::group, id}; }
    static SettingsSidebarItem pane(Kind kind) { return {kind, {}}; }

    bool isGroup() const { return kind == Kind::group; }

    friend bool operator==(const SettingsSidebarItem& a, const SettingsSidebarItem& b) {
        return a.kind == b.kind && (a.kind != Kind::group || a.groupId == b.groupId);
    }
};

}  // namespace pellora

#pragma once

#include "settings/SettingsSidebarItem.h"
#include "store/AppGroup.h"

#include <QString>
#include <QUuid>

#include <functional>

class QDialog;
class QWidget;

namespace pellora {

// What the settings window shows beside its sidebar, made on demand: the panes, the group
// editor and the new-group sheet. standard() is the one place the program's own are named.
//
// A page may set the Qt properties "navigationTitle" and "navigationSubtitle" on itself (the
// editor's draft name and its application count); the window shows them over the page and
// as its title, in place of the pane's title or the stored group's name.
struct SettingsPages {
    using AddCallback = std::function<void(const AppGroup&)>;

    // A preference pane; null leaves the detail empty under its title.
    std::function<QWidget*(SettingsSidebarItem::Kind pane, QWidget* parent)> pane;
    // The editor of the group with this identifier (never a position).
    std::function<QWidget*(const QUuid& groupId, QWidget* parent)> editor;
    // The new-group sheet over `window`, not shown yet, with its first name and emoji; it
    // calls `onAdd` with the group made, and closes itself after adding or on Cancel.
    std::function<QDialog*(QWidget* window, const QString& name, const QString& emoji,
                           AddCallback onAdd)>
        addGroupSheet;

    static SettingsPages standard();
};

// Makes the settings window of the program show SettingsView with the standard pages.
void installSettingsScene();

}  // namespace pellora

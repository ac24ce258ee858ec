/*
 * Connects the settings window to the concrete pages of the program. standard() fills a
 * SettingsPages with functions that create a page only when called, and installSettingsScene()
 * registers a factory that passes such a set to each SettingsView it makes.
 */
#include "settings/SettingsPages.h"

#include "settings/AppListView.h"
#include "settings/BackupSettingsView.h"
#include "settings/KeyboardShortcutsSettingsView.h"
#include "settings/PopupSettingsView.h"
#include "settings/SettingsScene.h"
#include "settings/SettingsView.h"
#include "settings/SiriSettingsView.h"
#include "settings/ThemeSettingsView.h"
#include "settings/UpdatesSettingsView.h"
#include "shell/AddGroupSheet.h"

namespace pellora {

// The functions capture nothing, so the returned value can be copied and kept freely.
SettingsPages SettingsPages::standard() {
    SettingsPages pages;
    pages.pane = [](SettingsSidebarItem::Kind pane, QWidget* parent) -> QWidget* {
        using Kind = SettingsSidebarItem::Kind;
        // There is no default case, so a compiler can warn when a new kind is not handled.
        switch (pane) {
            case Kind::theme:
                return new ThemeSettingsView(parent);
            case Kind::popup:
                return new PopupSettingsView(parent);
            case Kind::shortcuts:
                return new KeyboardShortcutsSettingsView(parent);
            case Kind::backup:
                return new BackupSettingsView(parent);
            case Kind::siri:
                return new SiriSettingsView(parent);
            case Kind::updates:
                return new UpdatesSettingsView(parent);
            // A group is opened through `editor`, which needs its identifier; a kind alone cannot
            // say which group.
            case Kind::group:
                return nullptr;
        }
        return nullptr;
    };
    pages.editor = [](const QUuid& groupId, QWidget* parent) -> QWidget* {
        return new AppListView(groupId, parent);
    };
    // The sheet starts empty with the default emoji, as the window asks.
    pages.addGroupSheet = [](QWidget* window, const QString&, const QString&,
                             AddCallback onAdd) -> QDialog* {
        // The callback is moved on to the sheet, and the name and emoji are not used.
        return AddGroupSheet::showSheet(window, std::move(onAdd));
    };
    return pages;
}

void installSettingsScene() {
    SettingsScene::install(
        [](QWidget* window) { return new SettingsView(SettingsPages::standard(), window); });
}

}  // namespace pellora

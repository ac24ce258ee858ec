#include "settings/SettingsPages.h"

#include "settings/BackupSettingsView.h"
#include "settings/KeyboardShortcutsSettingsView.h"
#include "settings/PopupSettingsView.h"
#include "settings/SettingsScene.h"
#include "settings/SettingsView.h"
#include "settings/ThemeSettingsView.h"

namespace pellora {

SettingsPages SettingsPages::standard() {
    SettingsPages pages;
    pages.pane = [](SettingsSidebarItem::Kind pane, QWidget* parent) -> QWidget* {
        using Kind = SettingsSidebarItem::Kind;
        switch (pane) {
            case Kind::theme:
                return new ThemeSettingsView(parent);
            case Kind::popup:
                return new PopupSettingsView(parent);
            case Kind::shortcuts:
                return new KeyboardShortcutsSettingsView(parent);
            case Kind::backup:
                return new BackupSettingsView(parent);
            case Kind::siri:     // SiriSettingsView
            case Kind::updates:  // UpdatesSettingsView, over UpdaterService::shared()
            case Kind::group:
                return nullptr;
        }
        return nullptr;
    };
    // AppListView(groupId)
    pages.editor = [](const QUuid&, QWidget*) -> QWidget* { return nullptr; };
    // AddGroupSheet(window, name, emoji, onAdd)
    pages.addGroupSheet = [](QWidget*, const QString&, const QString&, AddCallback) -> QDialog* {
        return nullptr;
    };
    return pages;
}

void installSettingsScene() {
    SettingsScene::install(
        [](QWidget* window) { return new SettingsView(SettingsPages::standard(), window); });
}

}  // namespace pellora

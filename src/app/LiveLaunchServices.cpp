/*
 * Carries out the launch steps by reaching for shared instances, so most calls simply pass
 * through. What it keeps is the status item and the connections, both of which end with this
 * object.
 */
#include "app/LiveLaunchServices.h"

#include "shell/GlobalHotkeyManager.h"
#include "shell/GroupIconProvider.h"
#include "shell/SettingsWindow.h"
#include "shell/StatusBarController.h"
#include "shell/UpdaterService.h"
#include "shell/UsageTracker.h"
#include "store/ConfigManager.h"
#include "store/PopupSettings.h"
#include "store/ThemeManager.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace pellora {

LiveLaunchServices::LiveLaunchServices() = default;

// Defined here, where StatusBarController is a complete type, as the unique_ptr needs in order to
// delete it.
LiveLaunchServices::~LiveLaunchServices() = default;

void LiveLaunchServices::startUsageTracker() {
    // The returned reference is ignored: the call is made so that the shared instance exists from
    // this step on. The updater and hot key steps do the same.
    UsageTracker::shared();
}

void LiveLaunchServices::startStatusItem() {
    statusBar_ = StatusBarController::startUp();
}

void LiveLaunchServices::startUpdater() {
    UpdaterService::shared();
}

void LiveLaunchServices::observeWindowActivation() {
    // Hide-on-deactivate has no X11 meaning, so the settings window is only looked up.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &connections_,
                     [] { settingsWindow(qApp); });
}

void LiveLaunchServices::registerHotKeys() {
    GlobalHotkeyManager::shared();
}

void LiveLaunchServices::activate(const QVariantMap& /*platformData*/) {
    // The panel brings itself forward when it shows; nothing else of ours is mapped.
}

bool LiveLaunchServices::raiseVisibleSettingsWindow() {
    QWidget* window = settingsWindow(qApp);
    // A settings window that exists but is hidden counts as absent, so the caller goes on to show
    // the panel.
    if (!window || !window->isVisible()) {
        return false;
    }
    window->raise();
    window->activateWindow();
    return true;
}

QList<AppGroup> LiveLaunchServices::groups() {
    return ConfigManager::shared().groups();
}

void LiveLaunchServices::observeGroups(std::function<void()> changed) {
    // With connections_ as context, Qt drops the connection when this object is destroyed.
    QObject::connect(&ConfigManager::shared(), &ConfigManager::groupsChanged, &connections_,
                     std::move(changed));
}

QString LiveLaunchServices::groupsFilePath() {
    return ConfigManager::shared().groupsFileURL().toLocalFile();
}

void LiveLaunchServices::reloadSettings() {
    ThemeManager::shared().reload();
    PopupSettings::shared().reload();
}

QImage LiveLaunchServices::freshGroupIcon(const AppGroup& group, double size) {
    GroupIconProvider& icons = GroupIconProvider::shared();
    // Without this, the provider could answer with a tile it kept from before the group changed.
    icons.invalidate(group.id);
    return icons.icon(group, size);
}

}  // namespace pellora

#pragma once

#include "store/AppGroup.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace pellora {

// The program's long-lived services as start-up creates them, one call a step, and what the
// delegate reads of the store and the theme.
class LaunchServices {
public:
    virtual ~LaunchServices() = default;

    virtual void startUsageTracker() = 0;
    // The tray item; the main program only.
    virtual void startStatusItem() = 0;
    virtual void startUpdater() = 0;
    // A window becoming active looks up the settings window.
    virtual void observeWindowActivation() = 0;
    virtual void registerHotKeys() = 0;

    // Brings the program forward; `platformData` may carry "desktop-startup-id".
    virtual void activate(const QVariantMap& platformData) = 0;
    // Raises the settings window when it is open and visible; false otherwise.
    virtual bool raiseVisibleSettingsWindow() = 0;

    virtual QList<AppGroup> groups() = 0;
    // Calls `changed` after every change of the store's groups.
    virtual void observeGroups(std::function<void()> changed) = 0;
    virtual QString groupsFilePath() = 0;
    // Theme, then popup settings, re-read from the shared suite.
    virtual void reloadSettings() = 0;
    // The group's tile image at `size`, drawn afresh.
    virtual QImage freshGroupIcon(const AppGroup& group, double size) = 0;
};

}  // namespace pellora

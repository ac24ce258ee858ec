/*
 * Declares the launch services that start-up and the delegate use in the running program, with the
 * little state they need between calls.
 */
#pragma once

#include "app/LaunchServices.h"

#include <QObject>

#include <memory>

namespace pellora {

// A forward declaration is enough here because the constructor and destructor are defined in the
// source file.
class StatusBarController;

// The launch services over the process's shared instances.
class LiveLaunchServices : public LaunchServices {
public:
    LiveLaunchServices();
    ~LiveLaunchServices() override;

    void startUsageTracker() override;
    void startStatusItem() override;
    void startUpdater() override;
    void observeWindowActivation() override;
    void registerHotKeys() override;
    void activate(const QVariantMap& platformData) override;
    bool raiseVisibleSettingsWindow() override;
    QList<AppGroup> groups() override;
    void observeGroups(std::function<void()> changed) override;
    QString groupsFilePath() override;
    void reloadSettings() override;
    QImage freshGroupIcon(const AppGroup& group, double size) override;

private:
    // Null until startStatusItem runs, and it stays so in an agent, where start-up skips that
    // step.
    std::unique_ptr<StatusBarController> statusBar_;
    // Owns the connections made here.
    QObject connections_;
};

}  // namespace pellora

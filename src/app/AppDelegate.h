#pragma once

#include "app/PanelControl.h"
#include "shell/DockMenu.h"
#include "store/AppGroup.h"

#include <QObject>
#include <QSet>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellora {

class AgentPanelContent;
class LaunchServices;
class StandaloneMaintenance;

namespace platform {
class Dispatch;
class UserDefaults;
}  // namespace platform

// The program's start: creates the long-lived services in a fixed order once launching has
// finished, answers a relaunch (reopen) and the Dock menu's actions, and runs a standalone copy
// as an agent for its one group, with its own panel content and tile. Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    using PanelFactory = std::function<std::unique_ptr<PanelControl>()>;

    struct Parts {
        LaunchServices& services;
        StandaloneMaintenance& maintenance;
        AgentPanelContent& agentContent;
        PanelFactory makePanel;
        platform::Dispatch& dispatch;
    };

    static constexpr QLatin1String repaintTileNotification{"com.pellora.repaintTile"};
    static constexpr double tileSize = 512;
    // Distinct repaint objects kept for one turn; a flood beyond that is dropped.
    static constexpr int maximumPendingRepaints = 16;

    // The actions a desktop entry or a peer may ask for.
    static constexpr QLatin1String launchAppAction{"launch-app"};
    static constexpr QLatin1String openAllAction{"open-all"};
    static constexpr QLatin1String hideAllAction{"hide-all"};
    static constexpr QLatin1String quitAllAction{"quit-all"};
    static constexpr QLatin1String quitAction{"quit"};

    explicit AppDelegate(Parts parts, QObject* parent = nullptr);
    // Waits for start-up work that is running on the pool; work that has not started never does.
    ~AppDelegate() override;

    // Copies the two keys into the suite, then registers glassyStyle.
    void applicationWillFinishLaunching();
    // For "panelTheme" then "glassyStyle": copied from the standard defaults when only they
    // hold it; a value already in the suite is never replaced.
    static void migrateSharedDefaults(platform::UserDefaults& standard,
                                      platform::UserDefaults& suite);

    // The nine steps, then the did-finish notice, then the requests that came earlier.
    void startUp();
    bool hasStartedUp() const { return startedUp_; }

    // org.freedesktop.Application's calls; held until start-up has run.
    void activate(const QVariantMap& platformData);
    void activateAction(const QString& action, const QVariantList& parameter,
                        const QVariantMap& platformData);

    // A relaunch while running.
    void reopen(const QVariantMap& platformData);

    // The bundle's group configuration, with the groups file's group of the same id winning;
    // nothing without a readable configuration. Read afresh at every call.
    std::optional<AppGroup> loadAgentGroup() const;
    void reloadAgentGroup();
    void setUpAgent();
    // A repaint notice: counts when its text is the group's upper-case id, or when both are
    // absent. Notices of one turn make at most one reload.
    void handleRepaintTile(const QString& object);

    // Built afresh at each request.
    std::optional<QList<DockMenuEntry>> dockMenu() const;
    // What an action names, when the caller may ask for it: one of the Dock menu's four
    // actions with [group id] or [group id, application id] for launch-app, on a group that
    // exists (an agent's own) and, for launch-app, an application of it. "quit" only in an agent
    // is answered by the caller.
    std::optional<DockMenuEntry> dockActionEntry(const QString& action,
                                                 const QVariantList& parameter) const;

    // The desktop entry of this process: written when it differs from what we have.
    void updateDesktopEntry();

    PanelControl* panelController() const { return panel_.get(); }

Q_SIGNALS:
    void quitRequested();

private:
    void runRepaintCheck();
    std::optional<QList<AppGroup>> readGroupsFile() const;

    struct PoolWork;

    Parts parts_;
    std::shared_ptr<PoolWork> poolWork_;
    std::unique_ptr<PanelControl> panel_;
    bool startedUp_ = false;
    std::vector<std::function<void()>> early_;
    QSet<QString> pendingRepaints_;
    bool repaintCheckScheduled_ = false;
};

}  // namespace pellora

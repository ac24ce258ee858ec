#pragma once

#include "platform/RunningApplication.h"
#include "platform/WindowControl.h"

#include <QPointer>

#include <cstdint>
#include <vector>

namespace pellora::platform {

// A running instance: its leading process (pid and start time), the processes under it that
// belong to the same application, and their windows, looked up afresh at every call.
//
// Processes that inherited the leader's launch (a launcher script's program) keep the instance
// running after the leader ended.
class LinuxRunningApplication : public RunningApplication {
public:
    struct Identity {
        std::optional<QString> bundleIdentifier;
        pid_t pid = 0;
        std::uint64_t startTime = 0;
        std::vector<pid_t> processes;                             // the leader first, while it runs
        std::vector<std::pair<pid_t, std::uint64_t>> inheritors;  // pid and start time
    };

    LinuxRunningApplication(Identity identity, WindowControl* windows);

    std::optional<QString> bundleIdentifier() const override { return identity_.bundleIdentifier; }
    pid_t processIdentifier() const override { return identity_.pid; }
    std::uint64_t startTime() const { return identity_.startTime; }
    const std::vector<pid_t>& processes() const { return identity_.processes; }
    const std::vector<std::pair<pid_t, std::uint64_t>>& inheritors() const {
        return identity_.inheritors;
    }

    bool hasWindows() const { return !windows().empty(); }
    bool hasMinimizedWindows() const;

    bool isHidden() const override;
    bool isActive() const override;
    bool hide() override;
    bool unhide() override;
    bool activate(Activation activation) override;
    bool terminate() override;
    bool forceTerminate() override;
    void reopen() override;

    // The object path of org.freedesktop.Application for the bus name an application owns
    // (dbusNameForBundleIdentifier()).
    static QString applicationObjectPath(const QString& busName);

private:
    // The instance's windows, bottom of the stack first.
    std::vector<WindowControl::WindowInfo> windows() const;
    bool isRunning() const;
    bool leaderIsRunning() const;
    // Signals the leader, and what inherited its launch, each through a checked pidfd.
    bool signalLaunch(int signalNumber) const;

    Identity identity_;
    QPointer<WindowControl> windowControl_;
};

}  // namespace pellora::platform

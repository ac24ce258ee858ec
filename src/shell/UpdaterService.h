#pragma once

#include "platform/Dispatch.h"
#include "platform/UpdateEngine.h"

#include <QObject>

#include <functional>
#include <memory>

class QWidget;

namespace pellora {

class Alerts;
class ServiceContext;
class UpdaterDelegate;

namespace platform {
class UserDefaults;
class Workspace;
}  // namespace platform

// Starts the update engine in the main program, sees that an overdue automatic check happens
// (hourly and after the machine wakes) and tells the user what checks found. Inside a standalone
// group application it is inert: an update there would replace the copy with the plain program.
// Main thread only.
class UpdaterService : public QObject {
    Q_OBJECT
public:
    // The age of the last check at which a check is overdue.
    static constexpr double scheduledInterval = 86400.0;
    static constexpr double fallbackInterval = 3600.0;
    // The newest version already told without being asked.
    static constexpr const char* toldVersionKey = "PLToldUpdateVersion";
    // Longest release notes shown in the alert.
    static constexpr qsizetype maximumNotesLength = 2000;

    using PageOpener = std::function<bool(const QUrl&)>;

    // The main program's service: starts `engine` at once. `openPage` opens a release page in
    // the browser; by default the desktop's handler.
    UpdaterService(platform::UpdateEngine& engine, std::unique_ptr<UpdaterDelegate> delegate,
                   platform::Workspace& workspace, platform::Dispatch& dispatch, Alerts& alerts,
                   platform::UserDefaults& defaults, PageOpener openPage = {},
                   QObject* parent = nullptr);
    // The inert service: no engine, no timer, no wake observer, no checks.
    explicit UpdaterService(QObject* parent = nullptr);
    ~UpdaterService() override;

    bool isActive() const { return engine_ != nullptr; }
    UpdaterDelegate* delegate() const { return delegate_.get(); }

    // What the Updates pane reads, sets and observes; all off when inert.
    bool canCheckForUpdates() const;
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);
    std::optional<QDateTime> lastUpdateCheckDate() const;
    // The user's "Check Now".
    void checkForUpdates();

    // A background check when automatic checks are on and the last check is a day old, absent,
    // or in the future (the clock was set back).
    void checkIfOverdue();

    static UpdaterService& shared();
    static std::unique_ptr<UpdaterService> create(ServiceContext& context);

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);

private:
    void startFallbackTimer();
    void scheduleFallbackCheck();
    void tell(const platform::UpdateCheckResult& result);
    void tellAvailable(const platform::UpdateCheckResult& result, QWidget* parent);

    platform::UpdateEngine* engine_ = nullptr;
    std::unique_ptr<UpdaterDelegate> delegate_;
    platform::Workspace* workspace_ = nullptr;
    platform::Dispatch* dispatch_ = nullptr;
    Alerts* alerts_ = nullptr;
    platform::UserDefaults* defaults_ = nullptr;
    PageOpener openPage_;
    platform::ScheduledWorkHandle fallbackTimer_;
    bool telling_ = false;
};

}  // namespace pellora

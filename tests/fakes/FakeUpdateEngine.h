#pragma once

#include "platform/UpdateEngine.h"

#include <QStringList>

namespace pellora::test {

// An update engine that reads no feed. The test sets the automatic-checks setting and the date
// of the last check, and ends a check with finish(); each call is journalled ("start",
// "background check", "user check", "automatic checks on|off").
class FakeUpdateEngine : public platform::UpdateEngine {
    Q_OBJECT
public:
    bool automaticChecks = true;
    std::optional<QDateTime> lastCheck;

    platform::UpdateEngineDelegate* delegate() const { return delegate_; }
    const QStringList& journal() const { return journal_; }
    // Counts the checks asked for, of either kind.
    int checkCount() const;

    // A check in flight: no other can start until finish().
    void setInFlight(bool inFlight);
    // Reports `result` as a check of the kind last asked for, and ends it.
    void finish(platform::UpdateCheckResult result);

    void start(platform::UpdateEngineDelegate* delegate) override;
    bool automaticallyChecksForUpdates() const override { return automaticChecks; }
    void setAutomaticallyChecksForUpdates(bool on) override;
    std::optional<QDateTime> lastUpdateCheckDate() const override { return lastCheck; }
    bool canCheckForUpdates() const override { return delegate_ && !inFlight_; }
    void checkForUpdatesInBackground() override;
    void checkForUpdates() override;

private:
    platform::UpdateEngineDelegate* delegate_ = nullptr;
    QStringList journal_;
    bool inFlight_ = false;
    bool lastUserInitiated_ = false;
};

}  // namespace pellora::test

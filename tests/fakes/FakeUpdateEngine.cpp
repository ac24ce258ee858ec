/*
 * Plays the part of an update engine without checking anything: requests are only journalled, and
 * the test drives the rest. Being able to check depends on both a delegate and no check in flight,
 * so start() and setInFlight() each compare the answer before and after and signal only a real
 * change.
 */
#include "fakes/FakeUpdateEngine.h"

namespace pellora::test {

int FakeUpdateEngine::checkCount() const {
    return static_cast<int>(journal_.count(QStringLiteral("background check")) +
                            journal_.count(QStringLiteral("user check")));
}

void FakeUpdateEngine::setInFlight(bool inFlight) {
    const bool could = canCheckForUpdates();
    // Before start() there is no delegate, so this changes the flag but emits nothing.
    inFlight_ = inFlight;
    if (canCheckForUpdates() != could) {
        Q_EMIT canCheckForUpdatesChanged(canCheckForUpdates());
    }
}

void FakeUpdateEngine::finish(platform::UpdateCheckResult result) {
    // The check ends before its result is reported, so a slot on checkFinished already sees the
    // engine free.
    setInFlight(false);
    // Overrides whatever kind the caller put in the result.
    result.userInitiated = lastUserInitiated_;
    Q_EMIT checkFinished(result);
}

void FakeUpdateEngine::start(platform::UpdateEngineDelegate* delegate) {
    journal_.append(QStringLiteral("start"));
    const bool could = canCheckForUpdates();
    delegate_ = delegate;
    if (canCheckForUpdates() != could) {
        Q_EMIT canCheckForUpdatesChanged(canCheckForUpdates());
    }
}

void FakeUpdateEngine::setAutomaticallyChecksForUpdates(bool on) {
    automaticChecks = on;
    journal_.append(on ? QStringLiteral("automatic checks on")
                       : QStringLiteral("automatic checks off"));
}

// Does not mark a check as in flight; the test does that with setInFlight().
void FakeUpdateEngine::checkForUpdatesInBackground() {
    journal_.append(QStringLiteral("background check"));
    lastUserInitiated_ = false;
}

void FakeUpdateEngine::checkForUpdates() {
    journal_.append(QStringLiteral("user check"));
    lastUserInitiated_ = true;
}

}  // namespace pellora::test

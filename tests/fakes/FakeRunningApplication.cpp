/*
 * Models a running application as a journal plus a few flags. Each request is written to the
 * journal first, then changes the flags if the preset answer is true, so refused requests are on
 * record too. The journal may be shared with other fakes and guards its list with a mutex.
 */
#include "fakes/FakeRunningApplication.h"

namespace pellora::test {

void CallJournal::record(const QString& call) {
    std::lock_guard lock(mutex_);
    calls_.append(call);
}

// Returns a copy made under the lock, so the caller can read it while others go on recording.
QStringList CallJournal::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void CallJournal::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

// Without a journal the application gets one of its own, so record() never meets a null pointer.
FakeRunningApplication::FakeRunningApplication(std::optional<QString> bundleIdentifier, pid_t pid,
                                               std::shared_ptr<CallJournal> journal)
    : bundleIdentifier_(std::move(bundleIdentifier)),
      pid_(pid),
      journal_(journal ? std::move(journal) : std::make_shared<CallJournal>()) {}

void FakeRunningApplication::record(const QString& request, const QString& detail) {
    // With pid 42 and no identifier, activating all windows gives "activate - 42 all".
    QString call = QStringLiteral("%1 %2 %3")
                       .arg(request, bundleIdentifier_.value_or(QStringLiteral("-")))
                       .arg(pid_);
    if (!detail.isEmpty()) {
        call += QLatin1Char(' ') + detail;
    }
    journal_->record(call);
}

bool FakeRunningApplication::hide() {
    record(QStringLiteral("hide"));
    if (answer) {
        hidden = true;
        active = false;
    }
    // The hook runs even when the request was refused, and answer is read after it, so a hook can
    // change the result.
    if (afterHide) {
        afterHide(*this);
    }
    return answer;
}

bool FakeRunningApplication::unhide() {
    record(QStringLiteral("unhide"));
    if (answer) {
        hidden = false;
    }
    return answer;
}

bool FakeRunningApplication::activate(Activation activation) {
    record(QStringLiteral("activate"),
           activation == Activation::AllWindows ? QStringLiteral("all") : QStringLiteral("front"));
    if (answer) {
        active = true;
        hidden = false;
    }
    return answer;
}

bool FakeRunningApplication::terminate() {
    record(QStringLiteral("terminate"));
    if (answer) {
        terminated = true;
    }
    if (afterTerminate) {
        afterTerminate(*this);
    }
    return answer;
}

// Unlike terminate(), runs no hook.
bool FakeRunningApplication::forceTerminate() {
    record(QStringLiteral("forceTerminate"));
    if (answer) {
        terminated = true;
    }
    return answer;
}

void FakeRunningApplication::reopen() {
    record(QStringLiteral("reopen"));
}

}  // namespace pellora::test

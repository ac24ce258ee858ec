#pragma once

#include "platform/RunningApplication.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

namespace pellora::test {

// An ordered record of the requests made to fakes, shared by a fake workspace and its
// applications so that a test can check the order across them. Thread-safe.
class CallJournal {
public:
    void record(const QString& call);
    QStringList calls() const;
    void clear();

private:
    mutable std::mutex mutex_;
    QStringList calls_;
};

// A running instance whose state is plain fields. Each request is journalled as
// "<request> <identifier or -> <pid>" (activate adds " all" or " front"), then changes the state
// the way a well-behaved application would, then runs the matching hook, if any.
class FakeRunningApplication : public platform::RunningApplication {
public:
    FakeRunningApplication(std::optional<QString> bundleIdentifier, pid_t pid,
                           std::shared_ptr<CallJournal> journal = nullptr);

    std::optional<QString> bundleIdentifier() const override { return bundleIdentifier_; }
    pid_t processIdentifier() const override { return pid_; }
    bool isHidden() const override { return hidden; }
    bool isActive() const override { return active; }

    bool hide() override;
    bool unhide() override;
    bool activate(Activation activation) override;
    bool terminate() override;
    bool forceTerminate() override;
    void reopen() override;

    const std::shared_ptr<CallJournal>& journal() const { return journal_; }

    bool hidden = false;
    bool active = false;
    bool terminated = false;
    // The answer of every request.
    bool answer = true;
    // Runs after a request changed the state, e.g. to model an application that shows itself
    // again at once.
    std::function<void(FakeRunningApplication&)> afterHide;
    std::function<void(FakeRunningApplication&)> afterTerminate;

private:
    void record(const QString& request, const QString& detail = {});

    std::optional<QString> bundleIdentifier_;
    pid_t pid_;
    std::shared_ptr<CallJournal> journal_;
};

}  // namespace pellora::test

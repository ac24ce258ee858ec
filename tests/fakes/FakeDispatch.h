#pragma once

#include "platform/Dispatch.h"

#include <QPointer>

#include <cstdint>
#include <vector>

namespace pellora::test {

// Dispatch on a virtual clock. Nothing runs by itself: the test drives it with runMainQueue(),
// advance() and runGlobalWork(). Work due at the same time runs in the order it was scheduled.
class FakeDispatch : public platform::Dispatch {
public:
    void mainAsync(Task task, QObject* context = nullptr) override;
    platform::ScheduledWorkHandle mainAfter(double seconds, Task task,
                                            QObject* context = nullptr) override;
    void global(Task work, Task completion = {}, QObject* context = nullptr) override;

    // Seconds since the fake was made. The clock counts whole microseconds, so steps of 0.15 s
    // add up exactly.
    double now() const { return static_cast<double>(now_) / 1e6; }

    // Runs everything due now, including what that work schedules for now. Returns how many
    // tasks ran.
    int runMainQueue();
    // Moves the clock forward by `seconds`, running timed work in due order as the clock
    // passes it (each at its own time), then everything due at the end.
    int advance(double seconds);
    // Runs the queued global work (on the calling thread), then its completions.
    int runGlobalWork();
    // Runs main, global and timed work until nothing is left; the clock moves to each due time.
    int runUntilIdle();

    // Delays of the timed work scheduled so far (cancelled or not), in scheduling order.
    const std::vector<double>& scheduledDelays() const { return delays_; }
    // Timed work still waiting (not cancelled, not run).
    int pendingTimedWork() const;
    int pendingGlobalWork() const { return static_cast<int>(global_.size()); }

private:
    struct Item {
        std::int64_t due;
        std::uint64_t order;
        Task task;
        QPointer<QObject> owner;
        bool owned;
        std::shared_ptr<platform::ScheduledWork> handle;
    };
    struct GlobalItem {
        Task work;
        Task completion;
        QPointer<QObject> owner;
        bool owned;
    };

    void schedule(std::int64_t due, Task task, QObject* context,
                  std::shared_ptr<platform::ScheduledWork> handle);
    // Takes the earliest item due at or before `until` and runs it unless it was cancelled or
    // its owner is gone; false when there is none. `ran` says whether the task ran.
    bool runNextDue(std::int64_t until, bool* ran = nullptr);

    std::int64_t now_ = 0;
    std::uint64_t nextOrder_ = 0;
    std::vector<Item> items_;
    std::vector<GlobalItem> global_;
    std::vector<double> delays_;
};

}  // namespace pellora::test

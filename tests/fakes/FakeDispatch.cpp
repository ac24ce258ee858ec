/*
 * Implements a dispatcher whose clock moves when a test drives it. Main-thread work, immediate or
 * delayed, becomes items with a due time in one list, from which runNextDue() takes the earliest;
 * background work waits in a separate queue until runGlobalWork() runs it. The driving methods are
 * loops over these two steps, on the calling thread.
 */
#include "fakes/FakeDispatch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pellora::test {

namespace {

class FakeWork : public platform::ScheduledWork {
public:
    void cancel() override { cancelled_ = true; }
    bool isCancelled() const override { return cancelled_; }

private:
    bool cancelled_ = false;
};

// Rounds to whole microseconds, so 0.15 s is 150000; a negative delay becomes 0 and is due now.
std::int64_t microseconds(double seconds) {
    return std::llround(std::max(0.0, seconds) * 1e6);
}

}  // namespace

void FakeDispatch::schedule(std::int64_t due, Task task, QObject* context,
                            std::shared_ptr<platform::ScheduledWork> handle) {
    // Whether a context was given is stored apart from the pointer: a QPointer turns null when its
    // object is deleted, and would then look like work that never had an owner.
    items_.push_back(
        Item{due, nextOrder_++, std::move(task), context, context != nullptr, std::move(handle)});
}

void FakeDispatch::mainAsync(Task task, QObject* context) {
    schedule(now_, std::move(task), context, nullptr);
}

platform::ScheduledWorkHandle FakeDispatch::mainAfter(double seconds, Task task, QObject* context) {
    auto handle = std::make_shared<FakeWork>();
    delays_.push_back(seconds);
    schedule(now_ + microseconds(seconds), std::move(task), context, handle);
    return handle;
}

void FakeDispatch::global(Task work, Task completion, QObject* context) {
    global_.push_back(
        GlobalItem{std::move(work), std::move(completion), context, context != nullptr});
}

bool FakeDispatch::runNextDue(std::int64_t until, bool* ran) {
    auto next = items_.end();
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        // The earliest due time wins; on a tie the lower order number does, which keeps scheduling
        // order.
        if (it->due <= until && (next == items_.end() || it->due < next->due ||
                                 (it->due == next->due && it->order < next->order))) {
            next = it;
        }
    }
    if (next == items_.end()) {
        return false;
    }
    // Moved out and erased before it runs, because the task may schedule more work and so
    // reallocate items_.
    Item item = std::move(*next);
    items_.erase(next);
    // The clock moves to the item's due time, even for one that is cancelled, but never backwards.
    now_ = std::max(now_, item.due);
    const bool cancelled = item.handle && item.handle->isCancelled();
    const bool runs = !cancelled && (!item.owned || item.owner);
    if (ran) {
        *ran = runs;
    }
    if (runs) {
        item.task();
    }
    // True means an item was taken, not that it ran, so callers go on past cancelled items and
    // count with `ran`.
    return true;
}

int FakeDispatch::runMainQueue() {
    int ran = 0;
    bool taskRan = false;
    while (runNextDue(now_, &taskRan)) {
        ran += taskRan ? 1 : 0;
    }
    return ran;
}

int FakeDispatch::advance(double seconds) {
    const std::int64_t until = now_ + microseconds(seconds);
    int ran = 0;
    bool taskRan = false;
    while (runNextDue(until, &taskRan)) {
        ran += taskRan ? 1 : 0;
    }
    // Covers the time after the last item: advancing 1 s with work due at 0.3 s runs it at 0.3 and
    // ends at 1.
    now_ = until;
    return ran;
}

int FakeDispatch::runGlobalWork() {
    int ran = 0;
    while (!global_.empty()) {
        GlobalItem item = std::move(global_.front());
        global_.erase(global_.begin());
        item.work();
        ++ran;
        if (item.completion) {
            QPointer<QObject> owner = item.owner;
            const bool owned = item.owned;
            // The completion is queued on the main queue, not run here. The owner is checked when
            // it is called, as it may be deleted in between.
            mainAsync([owner, owned, completion = std::move(item.completion)] {
                if (!owned || owner) {
                    completion();
                }
            });
        }
    }
    return ran;
}

int FakeDispatch::runUntilIdle() {
    int ran = 0;
    for (;;) {
        ran += runGlobalWork();
        bool taskRan = false;
        // Takes one item at a time, so background work it queues runs before the next item. A task
        // that keeps rescheduling itself would never let this loop end.
        if (runNextDue(std::numeric_limits<std::int64_t>::max(), &taskRan)) {
            ran += taskRan ? 1 : 0;
            continue;
        }
        if (global_.empty()) {
            return ran;
        }
    }
}

int FakeDispatch::pendingTimedWork() const {
    return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const Item& item) {
        return item.handle && !item.handle->isCancelled();
    }));
}

}  // namespace pellora::test

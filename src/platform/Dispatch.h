#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace pellora {
class ServiceContext;
}

namespace pellora::platform {

// Work that was scheduled and can still be called off.
class ScheduledWork {
public:
    virtual ~ScheduledWork() = default;
    virtual void cancel() = 0;
    virtual bool isCancelled() const = 0;
};

using ScheduledWorkHandle = std::shared_ptr<ScheduledWork>;

// The main queue, delayed work on the main thread and the global thread pool.
// Every deferred step of the program goes through here, so tests run it on a virtual clock.
// A `context` object, when given, owns the work: once it is destroyed the work does not run.
class Dispatch {
public:
    using Task = std::function<void()>;

    virtual ~Dispatch() = default;

    // Runs `task` on the main thread on a later turn of the event loop, in posting order.
    virtual void mainAsync(Task task, QObject* context = nullptr) = 0;

    // Runs `task` on the main thread after `seconds`, unless cancelled first.
    virtual ScheduledWorkHandle mainAfter(double seconds, Task task,
                                          QObject* context = nullptr) = 0;
    // As mainAfter(), for a poll or a time-out that may run a little late (a few percent), so
    // that its wake-up can share one with others.
    virtual ScheduledWorkHandle mainAfterCoarse(double seconds, Task task,
                                                QObject* context = nullptr) {
        return mainAfter(seconds, std::move(task), context);
    }

    // Runs `work` on the global thread pool; then `completion`, if any, on the main thread.
    virtual void global(Task work, Task completion = {}, QObject* context = nullptr) = 0;

    static Dispatch& shared();
    static std::unique_ptr<Dispatch> create(ServiceContext& context);
};

}  // namespace pellora::platform

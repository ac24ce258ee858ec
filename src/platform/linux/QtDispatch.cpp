/*
 * Runs tasks on Qt's main thread, soon or after a delay, and background work on the global thread
 * pool. Whatever is bound for the main thread goes through postToMain() as a queued call, so it
 * never runs inside the caller, even when that is the main thread already. A delayed task also
 * gets a TimerWork, shared by the caller's handle and the timer, whose flag is tested again at
 * each stage before the task starts.
 */
#include "platform/linux/QtDispatch.h"

#include "platform/ServiceContext.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <cmath>

namespace pellora::platform {

namespace {

class TimerWork : public ScheduledWork, public std::enable_shared_from_this<TimerWork> {
public:
    void cancel() override {
        // Set before anything else, so that a cancel() arriving before the timer exists still
        // keeps it from being made.
        cancelled_ = true;
        // The timer is made, read and stopped on the main thread only; cancel() may come from
        // any thread.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            return;
        }
        auto stop = [this] {
            if (timer_) {
                timer_->stop();
                timer_->deleteLater();
            }
        };
        if (QThread::currentThread() == app->thread()) {
            stop();
        } else {
            // The queued call holds a shared pointer because stop captures only the raw this, and
            // the caller may drop its handle at once.
            QMetaObject::invokeMethod(
                app, [self = shared_from_this(), stop] { stop(); }, Qt::QueuedConnection);
        }
    }
    bool isCancelled() const override { return cancelled_; }

    std::atomic<bool> cancelled_{false};
    // Turns null when the timer is deleted, after firing or along with its owner, so a late
    // cancel() finds nothing to stop.
    QPointer<QTimer> timer_;
};

// Runs on the main thread unless `context` was given and has been destroyed meanwhile.
void postToMain(std::function<void()> task, QObject* context) {
    QObject* target = context ? context : QCoreApplication::instance();
    if (!target) {
        return;
    }
    QMetaObject::invokeMethod(target, std::move(task), Qt::QueuedConnection);
}

// A single-shot timer of `type`, made on the main thread.
ScheduledWorkHandle startTimer(double seconds, Dispatch::Task task, QObject* context,
                               Qt::TimerType type) {
    auto work = std::make_shared<TimerWork>();
    // Kept within the int QTimer takes: 0.25 s gives 250, a negative delay 0, and anything beyond
    // about 24.8 days 2147483647.
    const int milliseconds =
        static_cast<int>(std::clamp(std::llround(seconds * 1000.0), 0LL, (1LL << 31) - 1));
    QPointer<QObject> owner = context;
    // Tells an owner destroyed meanwhile from one never given: the QPointer is null in both cases.
    const bool owned = context != nullptr;
    postToMain(
        [work, milliseconds, owner, owned, type, task = std::move(task)]() mutable {
            if (work->isCancelled() || (owned && !owner)) {
                return;
            }
            auto* timer = new QTimer(owned ? owner.data() : QCoreApplication::instance());
            timer->setSingleShot(true);
            timer->setTimerType(type);
            work->timer_ = timer;
            QObject::connect(timer, &QTimer::timeout, timer, [work, timer, task = std::move(task)] {
                // Deletion waits for the event loop, so the timer outlives the task it is running.
                timer->deleteLater();
                if (!work->isCancelled()) {
                    task();
                }
            });
            timer->start(milliseconds);
        },
        context);
    return work;
}

}  // namespace

void QtDispatch::mainAsync(Task task, QObject* context) {
    postToMain(std::move(task), context);
}

ScheduledWorkHandle QtDispatch::mainAfter(double seconds, Task task, QObject* context) {
    return startTimer(seconds, std::move(task), context, Qt::PreciseTimer);
}

ScheduledWorkHandle QtDispatch::mainAfterCoarse(double seconds, Task task, QObject* context) {
    return startTimer(seconds, std::move(task), context, Qt::CoarseTimer);
}

void QtDispatch::global(Task work, Task completion, QObject* context) {
    QPointer<QObject> owner = context;
    const bool owned = context != nullptr;
    QThreadPool::globalInstance()->start(
        [work = std::move(work), completion = std::move(completion), owner, owned]() mutable {
            // A destroyed owner stops only the completion, not the work.
            work();
            if (!completion) {
                return;
            }
            // Whether the owner still exists is decided on the main thread, where it is deleted.
            postToMain(
                [owner, owned, completion = std::move(completion)] {
                    if (!owned || owner) {
                        completion();
                    }
                },
                nullptr);
        });
}

Dispatch& Dispatch::shared() {
    return ServiceContext::current().get<Dispatch>();
}

std::unique_ptr<Dispatch> Dispatch::create(ServiceContext&) {
    return std::make_unique<QtDispatch>();
}

}  // namespace pellora::platform

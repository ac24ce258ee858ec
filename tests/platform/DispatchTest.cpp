/*
 * Tests two dispatchers that share an interface: QtDispatch, which runs work on real threads and
 * the Qt event loop, and FakeDispatch, which runs it only when the test says so, by a virtual
 * clock. The tests of the first have to wait with the event loop running; those of the second step
 * through the work and can check exact times.
 */
#include "fakes/FakeDispatch.h"
#include "platform/linux/QtDispatch.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace pellora {
namespace {

using platform::QtDispatch;
using test::FakeDispatch;

TEST(QtDispatch, MainAsyncRunsLaterOnTheMainThreadInOrder) {
    QtDispatch dispatch;
    std::vector<int> order;
    dispatch.mainAsync([&] { order.push_back(1); });
    dispatch.mainAsync([&] { order.push_back(2); });
    // Still empty, as the work is queued and not run inside the call; it gets its turn when
    // qWaitFor runs the event loop.
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 2; }, 5000));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(QtDispatch, DelayedWorkRunsUnlessCancelledOrItsOwnerIsGone) {
    QtDispatch dispatch;
    int ran = 0;
    int cancelled = 0;
    int orphaned = 0;
    auto owner = std::make_unique<QObject>();
    dispatch.mainAfter(0.01, [&] { ++ran; });
    auto handle = dispatch.mainAfter(0.01, [&] { ++cancelled; });
    dispatch.mainAfter(
        0.01, [&] { ++orphaned; }, owner.get());
    handle->cancel();
    owner.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran == 1; }, 5000));
    // The other two were due at the same 0.01 seconds, so 50 ms more gives them time to run if
    // they wrongly still can.
    QTest::qWait(50);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(orphaned, 0);
    EXPECT_TRUE(handle->isCancelled());
}

TEST(QtDispatch, GlobalWorkRunsOffMainAndCompletesOnMain) {
    QtDispatch dispatch;
    // Atomic because the worker thread writes it and the main thread reads it. The completion runs
    // on the main thread, so its variable can be a plain pointer.
    std::atomic<QThread*> workThread{nullptr};
    QThread* completionThread = nullptr;
    dispatch.global([&] { workThread = QThread::currentThread(); },
                    [&] { completionThread = QThread::currentThread(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return completionThread != nullptr; }, 5000));
    EXPECT_NE(workThread.load(), QCoreApplication::instance()->thread());
    EXPECT_EQ(completionThread, QCoreApplication::instance()->thread());
}

TEST(FakeDispatch, VirtualClockRunsTimedWorkInDueOrder) {
    FakeDispatch dispatch;
    std::vector<std::pair<double, int>> runs;
    // Scheduled last to first, so that running in the order of the calls would fail.
    for (int i = 2; i >= 0; --i) {
        dispatch.mainAfter(0.08 * i, [&, i] { runs.emplace_back(dispatch.now(), i); });
    }
    EXPECT_EQ(dispatch.runMainQueue(), 1);  // the one due at once
    // Takes the clock from 0 to 0.1, past 0.08; the next step reaches 0.2, past 0.16. While work
    // runs, now() gives the time it was due and not the end of the step.
    EXPECT_EQ(dispatch.advance(0.1), 1);
    EXPECT_EQ(dispatch.advance(0.1), 1);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].second, 0);
    EXPECT_EQ(runs[1].second, 1);
    EXPECT_DOUBLE_EQ(runs[1].first, 0.08);
    EXPECT_EQ(runs[2].second, 2);
    EXPECT_DOUBLE_EQ(runs[2].first, 0.16);
    EXPECT_DOUBLE_EQ(dispatch.now(), 0.2);
}

TEST(FakeDispatch, CancelledAndOrphanedWorkNeverRuns) {
    FakeDispatch dispatch;
    int ran = 0;
    auto owner = std::make_unique<QObject>();
    auto handle = dispatch.mainAfter(2, [&] { ++ran; });
    dispatch.mainAsync([&] { ++ran; }, owner.get());
    // Only the delayed work counts here; what mainAsync queued does not.
    EXPECT_EQ(dispatch.pendingTimedWork(), 1);
    handle->cancel();
    owner.reset();
    EXPECT_EQ(dispatch.advance(5), 0);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(dispatch.pendingTimedWork(), 0);
}

TEST(FakeDispatch, WorkScheduledByWorkRunsWhenDue) {
    FakeDispatch dispatch;
    std::vector<double> times;
    // A named std::function, so that the work can schedule itself again. A single advance(1) has
    // to run what is added on the way: 0.15, then 0.30, then 0.45.
    std::function<void()> tick = [&] {
        times.push_back(dispatch.now());
        if (times.size() < 3) {
            dispatch.mainAfter(0.15, tick);
        }
    };
    dispatch.mainAfter(0.15, tick);
    dispatch.advance(1);
    EXPECT_EQ(times, (std::vector<double>{0.15, 0.30, 0.45}));
}

TEST(FakeDispatch, GlobalWorkThenCompletionOnTheMainQueue) {
    FakeDispatch dispatch;
    std::vector<std::string> steps;
    dispatch.global([&] { steps.push_back("work"); }, [&] { steps.push_back("done"); });
    EXPECT_EQ(dispatch.pendingGlobalWork(), 1);
    dispatch.runGlobalWork();
    // The completion is only queued when the work ends; it waits for runMainQueue().
    EXPECT_EQ(steps, (std::vector<std::string>{"work"}));
    dispatch.runMainQueue();
    EXPECT_EQ(steps, (std::vector<std::string>{"work", "done"}));
}

}  // namespace
}  // namespace pellora

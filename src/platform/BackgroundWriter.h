#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace pellora::platform {

class Dispatch;

// Writes one piece of data off the main thread: one write at a time, in the order scheduled.
// A write that has not started yet when a newer one is scheduled is dropped, since the newer
// one would replace what it wrote anyway. A write that fails stays waiting, to be tried again by
// the next flush, unless a newer one has come meanwhile. Safe to use from any thread.
class BackgroundWriter {
public:
    using Write = std::function<bool()>;  // true when it landed

    explicit BackgroundWriter(Dispatch& dispatch);
    // Runs the write still waiting, after the one in progress.
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    void schedule(Write write);
    // Runs the write still waiting (or the last one, failed) on the calling thread, after the
    // one in progress. Whether the last write landed.
    bool flush();

private:
    struct State {
        std::mutex pendingMutex;
        Write pending;
        bool workQueued = false;  // a run on the global queue is still to come
        std::mutex runningMutex;  // held while a write runs
        bool lastLanded = true;
    };
    static bool runPending(State& state);

    Dispatch& dispatch_;
    // Shared with the queued work, which may run after this writer is gone.
    std::shared_ptr<State> state_;
};

}  // namespace pellora::platform

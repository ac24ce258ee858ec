/*
 * Keeps at most one waiting write and runs it on the global queue or in the thread that flushes.
 * Both ways go through runPending, where runningMutex keeps writes apart while pendingMutex is
 * held only briefly, so scheduling never waits for a write.
 */
#include "platform/BackgroundWriter.h"

#include "platform/Dispatch.h"

#include <utility>

namespace pellora::platform {

BackgroundWriter::BackgroundWriter(Dispatch& dispatch)
    : dispatch_(dispatch), state_(std::make_shared<State>()) {}

BackgroundWriter::~BackgroundWriter() {
    flush();
}

void BackgroundWriter::schedule(Write write) {
    bool queued;
    {
        std::lock_guard lock(state_->pendingMutex);
        // While a run is queued, a new write only replaces the waiting one, and that run picks it
        // up.
        queued = std::exchange(state_->workQueued, true);
        state_->pending = std::move(write);
    }
    if (!queued) {
        dispatch_.global([state = state_] {
            {
                std::lock_guard lock(state->pendingMutex);
                state->workQueued = false;
            }
            runPending(*state);
        });
    }
}

bool BackgroundWriter::flush() {
    return runPending(*state_);
}

bool BackgroundWriter::runPending(State& state) {
    std::lock_guard running(state.runningMutex);
    Write write;
    {
        std::lock_guard lock(state.pendingMutex);
        std::swap(write, state.pending);
    }
    if (!write) {
        return state.lastLanded;
    }
    state.lastLanded = write();
    if (!state.lastLanded) {
        std::lock_guard lock(state.pendingMutex);
        // A newer write may have been scheduled while this one ran; it must not be overwritten by
        // the failed one.
        if (!state.pending) {
            state.pending = std::move(write);
        }
    }
    return state.lastLanded;
}

}  // namespace pellora::platform

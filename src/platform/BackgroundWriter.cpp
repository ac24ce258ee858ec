#include "platform/BackgroundWriter.h"

#include "platform/Dispatch.h"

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
        queued = static_cast<bool>(state_->pending);
        state_->pending = std::move(write);
    }
    if (!queued) {
        dispatch_.global([state = state_] { runPending(*state); });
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
    if (write) {
        state.lastLanded = write();
    }
    return state.lastLanded;
}

}  // namespace pellora::platform

#pragma once

#include <cstdint>

#include <sys/types.h>

namespace pellora::platform {

// A process named by pid and start time, reached through a pidfd so that a signal can never hit
// a process that took over the pid meanwhile.
class ProcessHandle {
public:
    ProcessHandle(pid_t pid, std::uint64_t startTime);
    ~ProcessHandle();
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    // True when the pidfd names the very process: same start time, owned by this user, pid > 1.
    bool isValid() const { return fd_ >= 0; }
    // The pidfd; it becomes readable when the process ends.
    int fd() const { return fd_; }
    bool sendSignal(int signalNumber) const;

private:
    int fd_ = -1;
};

}  // namespace pellora::platform

#include "platform/linux/ProcessHandle.h"

#include "platform/linux/ProcessTable.h"

#include <csignal>
#include <utility>

#include <sys/syscall.h>
#include <unistd.h>

namespace pellora::platform {

namespace {

int pidfdOpen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

}  // namespace

ProcessHandle::ProcessHandle(pid_t pid, std::uint64_t startTime) {
    if (pid <= 1) {
        return;
    }
    const int fd = pidfdOpen(pid);
    if (fd < 0) {
        return;
    }
    // The pidfd is taken first: if the process read below is the one asked for, the pidfd names
    // it for good, even should it end and its pid be reused later.
    if (ProcessTable::startTime(pid) != startTime || ProcessTable::owner(pid) != ::getuid()) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

ProcessHandle::~ProcessHandle() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool ProcessHandle::sendSignal(int signalNumber) const {
    if (fd_ < 0) {
        return false;
    }
    return ::syscall(SYS_pidfd_send_signal, fd_, signalNumber, nullptr, 0) == 0;
}

}  // namespace pellora::platform

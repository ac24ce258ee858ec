/*
 * Opens or creates a lock file and takes flock locks on its descriptor, which the destructor
 * closes.
 */
#include "platform/FileLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>

namespace pellora::platform {

FileLock::FileLock(const QString& path)
    : fd_(::open(QFile::encodeName(path).constData(),
                 O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600)) {}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool FileLock::lockExclusively() {
    return lock(LOCK_EX);
}

bool FileLock::tryLockExclusively() {
    return lock(LOCK_EX | LOCK_NB);
}

bool FileLock::lock(int operation) {
    if (fd_ < 0) {
        // flock() is not reached here, so errno is set by hand for callers that read it.
        errno = EBADF;
        return false;
    }
    int result;
    // A signal can interrupt the wait; the request is then simply repeated.
    do {
        result = ::flock(fd_, operation);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

}  // namespace pellora::platform

#pragma once

#include <QString>

namespace pellora::platform {

// An advisory lock on a file that serialises the writers of our shared data files across
// processes (flock: only our own processes honour it). The lock file is made private to the user
// when it is created, is never followed through a symbolic link and is not handed to children.
// Closing the file, however the write ends, releases the lock.
class FileLock {
public:
    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }
    // Waits until no other holder is left; false (errno set) when the lock cannot be had.
    bool lockExclusively();
    // Takes the lock only when nobody holds it; false (errno EWOULDBLOCK) when somebody does.
    bool tryLockExclusively();

private:
    bool lock(int operation);

    int fd_;
};

}  // namespace pellora::platform

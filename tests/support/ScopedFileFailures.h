#pragma once

#include "platform/DataFile.h"

#include <QByteArray>

#include <cerrno>

namespace pellora::test {

// Makes DataFile's calls fail with the given errors while it lives, as the moment or the file
// system would (an I/O error, a rename that knows no flags); 0 leaves a call working. Opening
// fails only for paths that end in `suffix`. One at a time.
class ScopedFileFailures {
public:
    ScopedFileFailures(QByteArray suffix, int openError, int renameError)
        : saved_(platform::DataFile::systemCalls) {
        suffix_() = std::move(suffix);
        openError_() = openError;
        renameError_() = renameError;
        renames_() = 0;
        working() = saved_;
        platform::DataFile::systemCalls.open = open;
        platform::DataFile::systemCalls.renameWithoutReplacing = rename;
    }
    ~ScopedFileFailures() { platform::DataFile::systemCalls = saved_; }
    ScopedFileFailures(const ScopedFileFailures&) = delete;
    ScopedFileFailures& operator=(const ScopedFileFailures&) = delete;

    // How often a rename was asked for, failed or not.
    static int renames() { return renames_(); }

private:
    static QByteArray& suffix_() {
        static QByteArray value;
        return value;
    }
    static int& openError_() {
        static int value = 0;
        return value;
    }
    static int& renameError_() {
        static int value = 0;
        return value;
    }
    static int& renames_() {
        static int value = 0;
        return value;
    }
    static platform::DataFile::SystemCalls& working() {
        static platform::DataFile::SystemCalls calls{};
        return calls;
    }

    static int open(const char* path, int flags) {
        if (openError_() != 0 && QByteArray(path).endsWith(suffix_())) {
            errno = openError_();
            return -1;
        }
        return working().open(path, flags);
    }
    static int rename(const char* from, const char* to) {
        ++renames_();
        if (renameError_() != 0) {
            errno = renameError_();
            return -1;
        }
        return working().renameWithoutReplacing(from, to);
    }

    platform::DataFile::SystemCalls saved_;
};

}  // namespace pellora::test

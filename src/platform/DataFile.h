#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/stat.h>
#include <sys/types.h>

namespace pellora::platform {

// Reading and setting aside files of the user's data. Such a file may have been replaced by
// anything: a named pipe or a device must not hang or flood the reader, and a damaged file is
// kept, never overwritten, so the user can still get at it.
class DataFile {
public:
    static constexpr qint64 maximumSize = 64 * 1024 * 1024;

    enum class Status {
        Read,        // `bytes` holds the whole file
        Missing,     // nothing at the path
        Unreadable,  // something is there that is not a readable regular file of bounded size
        // Something is there that could not be read just now (out of descriptors or memory, an
        // I/O error, no permission to read): that says nothing about what it holds, so it is
        // neither set aside nor written over.
        Unavailable,
    };
    // What sits at a path, as far as it decides whether it is still the same file.
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const Identity&) const = default;
    };
    struct Contents {
        Status status = Status::Missing;
        QByteArray bytes;
        QString error;
        // The opened file's own status (or the path's, when it could not be opened, links
        // followed or not as asked); set unless the file is missing.
        std::optional<struct stat> info;
        std::optional<Identity> identity() const;
    };

    enum class Links {
        Refused,   // a symbolic link at the path is unreadable
        Followed,  // the file it leads to is read
    };
    // Opens without blocking on a pipe and without handing the descriptor to children; reads
    // only a regular file of at most `limit` bytes.
    static Contents read(const QString& path, qint64 limit = maximumSize,
                         Links links = Links::Refused);
    // The same for a path in the file system's own encoding.
    static Contents readEncoded(const QByteArray& path, qint64 limit = maximumSize,
                                Links links = Links::Refused);

    enum class SetAside {
        Moved,    // the file is now at `*aside`
        Changed,  // the path holds another file than `expected` (left in place)
        Gone,     // nothing at the path any more
        Failed,   // the file stays in place
    };
    // Renames the file at `path` to `<path>.unreadable-<UTC time>`, or that name with "-2", "-3"
    // and so on when it is taken: an existing file is never replaced. With `expected`, only that
    // very file is moved; one that another process put there meanwhile is left (or put back).
    // A moved regular file is made private to the owner. Where the file system cannot rename
    // without replacing (NFS, CIFS, many FUSE file systems), the file gets its new name as a hard
    // link and loses the old one; a folder cannot be moved aside there.
    static SetAside moveAside(const QString& path, const std::optional<Identity>& expected,
                              QString* aside = nullptr, QString* error = nullptr);

    // The calls behind read() and moveAside(), which a test replaces to act out failures and
    // file systems it cannot make here (an I/O error, a rename that knows no flags).
    struct SystemCalls {
        int (*open)(const char* path, int flags);
        int (*renameWithoutReplacing)(const char* from, const char* to);
    };
    static SystemCalls systemCalls;
};

}  // namespace pellora::platform

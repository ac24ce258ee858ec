#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace pellora::platform {

// Replaces a file in one step: readers see the old file or the whole new one, never a part.
// The temporary file is created in the target's folder with `mode` from the start, so the data
// is never readable more widely than asked, even for a moment. It is named
// `.<file name>.tmp-<pid>-<start time>-<random>` after the writing process (its pid and its start
// time in clock ticks since boot, as /proc gives them), so one left by a writer that was killed
// can be told from one that a running writer is still filling.
class AtomicFile {
public:
    // Writes `bytes` to `path`, flushes the file, renames it into place and flushes the folder,
    // so the new file is still there after a power loss. On failure the old file (if any) is
    // untouched, no temporary file is left behind, and `error` (when given) says what went wrong.
    // Once the new file is in place the write has landed: a folder that cannot be flushed only
    // costs a warning in the log.
    static bool write(const QString& path, const QByteArray& bytes, mode_t mode = 0600,
                      QString* error = nullptr);

    // Removes the temporary files in `folder` whose writer no longer runs (a pid that is gone,
    // or now names a process that started at another time), and those of earlier versions,
    // which name no writer, once they are an hour old. Returns how many were removed.
    static int removeAbandonedTemporaryFiles(const QString& folder);

    // Flushes the folder after the rename; a test replaces it to act out a folder that cannot be
    // flushed.
    static int (*flushFolder)(int fd);
};

}  // namespace pellora::platform

#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace pellora::platform {

// Replaces a file in one step: readers see the old file or the whole new one, never a part.
// The temporary file is created in the target's folder with `mode` from the start, so the data
// is never readable more widely than asked, even for a moment.
class AtomicFile {
public:
    // Writes `bytes` to `path`. On failure the old file (if any) is untouched, no temporary file
    // is left behind, and `error` (when given) says what went wrong.
    static bool write(const QString& path, const QByteArray& bytes, mode_t mode = 0600,
                      QString* error = nullptr);
};

}  // namespace pellora::platform

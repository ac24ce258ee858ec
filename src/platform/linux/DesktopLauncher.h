#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

#include <sys/types.h>

namespace pellora::platform {

// Starts applications with an argument vector, never through a shell: desktop entries through
// GIO (Exec field codes, one process per file for %f and %u, Path=, Terminal=, D-Bus
// activation), bundle folders through their Contents/MacOS executable.
class DesktopLauncher {
public:
    // Told the pid of every process started (none for a D-Bus activation).
    using Started = std::function<void(pid_t pid)>;

    // Whether an Exec value keeps to the quoting rules: quotes closed, and no field code inside
    // quotes (an expanded file name there could break out of them).
    static bool isWellFormedExec(const QString& exec);

    static bool launchDesktopEntry(const QString& desktopFile, const QList<QUrl>& urls,
                                   const Started& started, QString* error = nullptr);
    // Local files are handed over as absolute paths, other URLs as text; each is one argument.
    static bool launchBundle(const QString& bundlePath, const QList<QUrl>& urls,
                             const QString& workingDirectory, const Started& started,
                             QString* error = nullptr);
};

}  // namespace pellora::platform

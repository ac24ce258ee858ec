#pragma once

#include <QHash>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

namespace pellora::platform {

// What the program uses of one desktop entry.
struct DesktopEntry {
    QString identifier;  // the desktop-file ID without ".desktop"
    QString path;
    QString icon;            // Icon=, as written
    QString startupWMClass;  // StartupWMClass=
    bool dbusActivatable = false;
};

// The installed desktop entries by identifier, as GIO finds them in $XDG_DATA_HOME/applications
// and $XDG_DATA_DIRS/*/applications (ID rules, Hidden=, TryExec= and all). GIO reads those
// folders from the environment once per process. Built on first use and again after GIO reports
// a change. Lookups from any thread; build it on the main thread, where change reports arrive.
class DesktopEntryIndex {
public:
    DesktopEntryIndex();
    ~DesktopEntryIndex();
    DesktopEntryIndex(const DesktopEntryIndex&) = delete;
    DesktopEntryIndex& operator=(const DesktopEntryIndex&) = delete;

    std::optional<DesktopEntry> find(const QString& identifier) const;
    std::optional<DesktopEntry> findByPath(const QString& path) const;
    // The entry a window of this class belongs to: its StartupWMClass first, then an entry whose
    // identifier, or the last dot-separated part of it, equals the class or the instance name
    // regardless of case. Among several, the first identifier in sorted order.
    std::optional<QString> identifierForWindowClass(const QString& instanceName,
                                                    const QString& className) const;
    std::size_t size() const;

    // Reads the entries now.
    void rebuild();
    // Called on the main thread after the installed entries changed.
    void setChangeHandler(std::function<void()> handler);

private:
    struct Contents {
        std::vector<DesktopEntry> entries;  // sorted by identifier
        QHash<QString, std::size_t> byIdentifier;
        QHash<QString, std::size_t> byPath;
        QHash<QString, std::size_t> byWindowClass;
        QHash<QString, std::size_t> byFoldedIdentifier;
        QHash<QString, std::size_t> byFoldedBasename;
    };
    struct Monitor;

    static Contents read();
    void ensureBuilt() const;
    void changed();

    mutable std::mutex buildMutex_;
    mutable std::shared_mutex mutex_;
    mutable std::atomic<bool> stale_{true};
    mutable std::atomic<bool> built_{false};
    mutable Contents contents_;
    std::unique_ptr<Monitor> monitor_;
    std::function<void()> changeHandler_;
};

}  // namespace pellora::platform

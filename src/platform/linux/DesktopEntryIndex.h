#pragma once

#include <QHash>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace pellora::platform {

// What the program uses of one desktop entry.
struct DesktopEntry {
    QString identifier;  // the desktop-file ID without ".desktop"
    QString path;
    QString icon;            // Icon=, as written
    QString startupWMClass;  // StartupWMClass=
    bool dbusActivatable = false;
    bool noDisplay = false;  // NoDisplay=true: installed, but not listed in menus
};

// The installed desktop entries by identifier, as GIO finds them in $XDG_DATA_HOME/applications
// and $XDG_DATA_DIRS/*/applications (ID rules, masking, Hidden=, TryExec= and all), read by our
// own walk so that a rebuild parses only the files whose stamp changed. The first build starts on
// a worker thread when the index is made; lookups from any thread wait only until it is done.
// GIO's change reports arrive on the thread that made the index.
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
    // Every entry, by identifier.
    std::vector<DesktopEntry> entries() const;

    // Reads the entries now, parsing again only files that are new or changed.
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
    struct FileCache;

    Contents read() const;
    static void fillTables(Contents& contents);
    void build() const;
    void ensureBuilt() const;
    void changed();

    // Held while building; guards fileCache_.
    mutable std::mutex buildMutex_;
    mutable std::shared_mutex mutex_;
    mutable std::atomic<bool> stale_{true};
    mutable std::atomic<bool> built_{false};
    mutable Contents contents_;
    std::unique_ptr<FileCache> fileCache_;
    std::unique_ptr<Monitor> monitor_;
    std::function<void()> changeHandler_;
    std::thread firstBuild_;
};

}  // namespace pellora::platform

#include "platform/linux/DesktopEntryIndex.h"

#include "platform/DataFile.h"

#include <QDir>
#include <QFile>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellora::platform {

namespace {

const std::string desktopSuffix = ".desktop";
// No one writes a desktop entry this large; reading such a file whole could exhaust memory.
constexpr qint64 maximumEntrySize = 4 * 1024 * 1024;

// What tells that a file may have changed since it was parsed. The change time is there too,
// because a change of permissions alone can make a file readable.
struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0;
    long modifiedNanoseconds = 0;
    std::int64_t changed = 0;
    long changedNanoseconds = 0;

    bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const struct stat& info) {
    return {info.st_dev,          info.st_ino,         info.st_size,        info.st_mtim.tv_sec,
            info.st_mtim.tv_nsec, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
}

// What a build needs of one file, judged as GIO judges it when it loads an entry.
struct ParsedFile {
    // A key file that starts with [Desktop Entry], says Type=Application and whose Exec= parses.
    bool application = false;
    bool hidden = false;
    // Programs that must be found on PATH: looked up at every build, as GIO does.
    std::optional<std::string> tryExec;
    std::optional<std::string> program;
    QString icon;
    QString startupWMClass;
    bool dbusActivatable = false;
    bool noDisplay = false;
};

std::string buildFilename(const std::string& folder, const char* name) {
    gchar* joined = g_build_filename(folder.c_str(), name, nullptr);
    std::string result(joined);
    g_free(joined);
    return result;
}

QString takeString(gchar* text) {
    QString value = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return value;
}

std::optional<std::string> takeBytes(gchar* text) {
    std::optional<std::string> value;
    if (text) {
        value = std::string(text);
    }
    g_free(text);
    return value;
}

ParsedFile parse(const QByteArray& data) {
    ParsedFile parsed;
    std::unique_ptr<GKeyFile, void (*)(GKeyFile*)> file(g_key_file_new(), g_key_file_unref);
    if (!g_key_file_load_from_data(file.get(), data.constData(), gsize(data.size()),
                                   G_KEY_FILE_NONE, nullptr)) {
        return parsed;
    }
    const char* group = G_KEY_FILE_DESKTOP_GROUP;
    auto text = [&](const char* key) {
        return takeBytes(g_key_file_get_string(file.get(), group, key, nullptr));
    };
    if (takeBytes(g_key_file_get_start_group(file.get())) != group ||
        text(G_KEY_FILE_DESKTOP_KEY_TYPE) != G_KEY_FILE_DESKTOP_TYPE_APPLICATION) {
        return parsed;
    }
    parsed.tryExec = text(G_KEY_FILE_DESKTOP_KEY_TRY_EXEC);
    if (parsed.tryExec && parsed.tryExec->empty()) {
        parsed.tryExec.reset();
    }
    const std::optional<std::string> exec = text(G_KEY_FILE_DESKTOP_KEY_EXEC);
    if (exec && !exec->empty()) {
        gchar** argv = nullptr;
        if (!g_shell_parse_argv(exec->c_str(), nullptr, &argv, nullptr)) {
            return parsed;
        }
        parsed.program = std::string(argv[0]);
        g_strfreev(argv);
    }
    parsed.application = true;
    parsed.hidden =
        g_key_file_get_boolean(file.get(), group, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr);
    parsed.icon = takeString(g_key_file_get_string(file.get(), group, "Icon", nullptr));
    parsed.startupWMClass =
        takeString(g_key_file_get_string(file.get(), group, "StartupWMClass", nullptr));
    parsed.dbusActivatable =
        g_key_file_get_boolean(file.get(), group, G_KEY_FILE_DESKTOP_KEY_DBUS_ACTIVATABLE, nullptr);
    parsed.noDisplay =
        g_key_file_get_boolean(file.get(), group, G_KEY_FILE_DESKTOP_KEY_NO_DISPLAY, nullptr);
    return parsed;
}

// Read through one descriptor, so that the stamp belongs to the bytes read; a pipe or a device
// under an entry's name is never waited on. `unavailable` tells a file that could not be read
// just now (out of descriptors, say) from one that is no entry.
std::optional<QByteArray> readEntry(const std::string& path, Stamp& stamp, bool& unavailable) {
    DataFile::Contents contents = DataFile::readEncoded(
        QByteArray::fromStdString(path), maximumEntrySize, DataFile::Links::Followed);
    if (contents.info) {
        stamp = stampOf(*contents.info);
    }
    unavailable = contents.status == DataFile::Status::Unavailable;
    if (contents.status != DataFile::Status::Read) {
        return std::nullopt;
    }
    return std::move(contents.bytes);
}

// A desktop-file ID with the path of its file, in the order the walk met them.
struct FoundFile {
    std::string id;
    std::string path;
    std::optional<struct stat> info;  // of what the name leads to
};

bool isFolder(const struct dirent& item, const std::string& path) {
    if (item.d_type == DT_DIR) {
        return true;
    }
    if (item.d_type != DT_UNKNOWN && item.d_type != DT_LNK) {
        return false;
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Every name ending in ".desktop" under `folder`, whatever it turns out to be, with subfolders'
// names joined by "-" in front; linked folders are followed, a folder inside itself only once.
void walk(const std::string& folder, const std::string& prefix, std::vector<FoundFile>& found,
          std::vector<std::pair<dev_t, ino_t>>& ancestors) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return;
    }
    struct stat info {};
    if (::fstat(::dirfd(dir), &info) != 0 ||
        std::find(ancestors.begin(), ancestors.end(), std::pair(info.st_dev, info.st_ino)) !=
            ancestors.end()) {
        ::closedir(dir);
        return;
    }
    ancestors.emplace_back(info.st_dev, info.st_ino);
    while (const struct dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        std::string path = buildFilename(folder, item->d_name);
        if (name.size() >= desktopSuffix.size() &&
            name.compare(name.size() - desktopSuffix.size(), desktopSuffix.size(), desktopSuffix) ==
                0) {
            struct stat target {};
            const bool exists = ::fstatat(::dirfd(dir), item->d_name, &target, 0) == 0;
            found.push_back(
                {prefix + name, std::move(path), exists ? std::optional(target) : std::nullopt});
        } else if (isFolder(*item, path)) {
            walk(path, prefix + name + '-', found, ancestors);
        }
    }
    ancestors.pop_back();
    ::closedir(dir);
}

// The folders GIO searches, in its order: the user's data folder first.
std::vector<std::string> applicationFolders() {
    std::vector<std::string> folders;
    auto add = [&](const char* dataFolder) {
        std::string folder = buildFilename(dataFolder, "applications");
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(std::move(folder));
        }
    };
    add(g_get_user_data_dir());
    for (const gchar* const* folder = g_get_system_data_dirs(); *folder; ++folder) {
        add(*folder);
    }
    return folders;
}

}  // namespace

struct DesktopEntryIndex::Monitor {
    GAppInfoMonitor* monitor = nullptr;
    gulong handler = 0;
};

// Parsed files by path, kept from one build to the next.
struct DesktopEntryIndex::FileCache {
    struct CachedFile {
        Stamp stamp;
        ParsedFile parsed;
        // Written long enough before it was read that a later write must change its stamp:
        // file times are coarser than the clock, so a quick rewrite of the same size could
        // otherwise keep them.
        bool settled = false;
        bool seen = false;
    };

    std::unordered_map<std::string, CachedFile> files;

    const ParsedFile& parsed(const std::string& path, const std::optional<struct stat>& info) {
        static const ParsedFile unreadable;
        if (!info) {
            files.erase(path);
            return unreadable;
        }
        auto it = files.find(path);
        if (it == files.end() || !it->second.settled || it->second.stamp != stampOf(*info)) {
            struct timespec now {};
            ::clock_gettime(CLOCK_REALTIME, &now);
            CachedFile file;
            file.stamp = stampOf(*info);
            bool unavailable = false;
            if (std::optional<QByteArray> data = readEntry(path, file.stamp, unavailable)) {
                file.parsed = parse(*data);
            }
            // One that could not be read now is read again at the next build.
            file.settled = !unavailable && file.stamp.modified + 2 < now.tv_sec;
            it = files.insert_or_assign(path, std::move(file)).first;
        }
        it->second.seen = true;
        return it->second.parsed;
    }

    // Forgets the files the last walk did not look at.
    void prune() {
        for (auto it = files.begin(); it != files.end();) {
            if (!it->second.seen) {
                it = files.erase(it);
            } else {
                it->second.seen = false;
                ++it;
            }
        }
    }
};

DesktopEntryIndex::DesktopEntryIndex()
    : fileCache_(std::make_unique<FileCache>()), monitor_(std::make_unique<Monitor>()) {
    // Change reports arrive in the main context of the thread that asked for the monitor.
    monitor_->monitor = g_app_info_monitor_get();
    monitor_->handler = g_signal_connect_swapped(
        monitor_->monitor, "changed", G_CALLBACK(+[](DesktopEntryIndex* self) { self->changed(); }),
        this);
    firstBuild_ = std::thread([this] { ensureBuilt(); });
}

DesktopEntryIndex::~DesktopEntryIndex() {
    firstBuild_.join();
    g_signal_handler_disconnect(monitor_->monitor, monitor_->handler);
    g_object_unref(monitor_->monitor);
}

void DesktopEntryIndex::setChangeHandler(std::function<void()> handler) {
    changeHandler_ = std::move(handler);
}

void DesktopEntryIndex::changed() {
    stale_ = true;
    if (changeHandler_) {
        changeHandler_();
    }
}

DesktopEntryIndex::Contents DesktopEntryIndex::read() const {
    // GIO watches its folders only once a lookup went through them, and stops after each report.
    // Look before the walk, so that a change made during it is reported too.
    if (GDesktopAppInfo* none = g_desktop_app_info_new("pellora-none/.desktop")) {
        g_object_unref(none);
    }

    Contents contents;
    std::unordered_map<std::string, bool> programs;
    auto found = [&](const std::optional<std::string>& program) {
        if (!program) {
            return true;
        }
        auto it = programs.find(*program);
        if (it == programs.end()) {
            gchar* path = g_find_program_in_path(program->c_str());
            it = programs.emplace(*program, path != nullptr).first;
            g_free(path);
        }
        return it->second;
    };
    // An ID found in an earlier folder masks the later ones, whether its file loads or not.
    std::unordered_set<std::string> masked;
    std::vector<std::pair<dev_t, ino_t>> ancestors;
    for (const std::string& folder : applicationFolders()) {
        std::vector<FoundFile> files;
        walk(folder, {}, files, ancestors);
        // Within one folder the last file met under an ID is the one that counts.
        std::unordered_map<std::string, FoundFile> byID;
        for (FoundFile& file : files) {
            byID.insert_or_assign(file.id, std::move(file));
        }
        for (const auto& [id, file] : byID) {
            if (masked.count(id)) {
                continue;
            }
            const ParsedFile& parsed = fileCache_->parsed(file.path, file.info);
            if (!parsed.application || parsed.hidden || !found(parsed.tryExec) ||
                !found(parsed.program)) {
                continue;
            }
            DesktopEntry entry;
            entry.identifier =
                QString::fromUtf8(id.data(), qsizetype(id.size() - desktopSuffix.size()));
            entry.path = QFile::decodeName(QByteArray::fromStdString(file.path));
            entry.icon = parsed.icon;
            entry.startupWMClass = parsed.startupWMClass;
            entry.dbusActivatable = parsed.dbusActivatable;
            entry.noDisplay = parsed.noDisplay;
            contents.entries.push_back(std::move(entry));
        }
        for (const auto& [id, file] : byID) {
            masked.insert(id);
        }
    }
    fileCache_->prune();
    fillTables(contents);
    return contents;
}

void DesktopEntryIndex::fillTables(Contents& contents) {
    std::sort(
        contents.entries.begin(), contents.entries.end(),
        [](const DesktopEntry& a, const DesktopEntry& b) { return a.identifier < b.identifier; });
    for (std::size_t i = 0; i < contents.entries.size(); ++i) {
        const DesktopEntry& entry = contents.entries[i];
        // The first in sorted order wins where several share a key.
        auto add = [i](QHash<QString, std::size_t>& table, const QString& key) {
            if (!key.isEmpty() && !table.contains(key)) {
                table.insert(key, i);
            }
        };
        add(contents.byIdentifier, entry.identifier);
        add(contents.byPath, QDir::cleanPath(entry.path));
        add(contents.byWindowClass, entry.startupWMClass);
        add(contents.byFoldedIdentifier, entry.identifier.toCaseFolded());
        add(contents.byFoldedBasename,
            entry.identifier.section(QLatin1Char('.'), -1).toCaseFolded());
    }
}

void DesktopEntryIndex::build() const {
    stale_ = false;
    Contents fresh = read();
    std::unique_lock lock(mutex_);
    contents_ = std::move(fresh);
    built_ = true;
}

void DesktopEntryIndex::rebuild() {
    std::lock_guard building(buildMutex_);
    build();
}

void DesktopEntryIndex::ensureBuilt() const {
    if (!stale_.load() && built_.load()) {
        return;
    }
    // One build at a time, outside the readers' lock: until the first is done, readers wait for
    // it; later, they keep reading the previous contents meanwhile.
    std::lock_guard building(buildMutex_);
    if (!stale_.load() && built_.load()) {
        return;
    }
    build();
}

std::optional<DesktopEntry> DesktopEntryIndex::find(const QString& identifier) const {
    ensureBuilt();
    std::shared_lock lock(mutex_);
    const auto it = contents_.byIdentifier.constFind(identifier);
    if (it == contents_.byIdentifier.constEnd()) {
        return std::nullopt;
    }
    return contents_.entries[*it];
}

std::optional<DesktopEntry> DesktopEntryIndex::findByPath(const QString& path) const {
    ensureBuilt();
    std::shared_lock lock(mutex_);
    const auto it = contents_.byPath.constFind(QDir::cleanPath(path));
    if (it == contents_.byPath.constEnd()) {
        return std::nullopt;
    }
    return contents_.entries[*it];
}

std::optional<QString> DesktopEntryIndex::identifierForWindowClass(const QString& instanceName,
                                                                   const QString& className) const {
    ensureBuilt();
    std::shared_lock lock(mutex_);
    const QString names[] = {className, instanceName};
    auto lookup = [&](const QHash<QString, std::size_t>& table,
                      bool folded) -> std::optional<QString> {
        std::optional<std::size_t> best;
        for (const QString& name : names) {
            if (name.isEmpty()) {
                continue;
            }
            const auto it = table.constFind(folded ? name.toCaseFolded() : name);
            if (it != table.constEnd() && (!best || *it < *best)) {
                best = *it;
            }
        }
        if (!best) {
            return std::nullopt;
        }
        return contents_.entries[*best].identifier;
    };
    if (auto id = lookup(contents_.byWindowClass, false)) {
        return id;
    }
    if (auto id = lookup(contents_.byFoldedIdentifier, true)) {
        return id;
    }
    return lookup(contents_.byFoldedBasename, true);
}

std::vector<DesktopEntry> DesktopEntryIndex::entries() const {
    ensureBuilt();
    std::shared_lock lock(mutex_);
    return contents_.entries;
}

std::size_t DesktopEntryIndex::size() const {
    ensureBuilt();
    std::shared_lock lock(mutex_);
    return contents_.entries.size();
}

}  // namespace pellora::platform

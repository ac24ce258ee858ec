#include "platform/linux/DesktopEntryIndex.h"

#include <QDir>
#include <QFile>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <mutex>

namespace pellora::platform {

namespace {

QString takeString(gchar* text) {
    QString value = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return value;
}

}  // namespace

struct DesktopEntryIndex::Monitor {
    GAppInfoMonitor* monitor = nullptr;
    gulong handler = 0;
};

DesktopEntryIndex::DesktopEntryIndex() : monitor_(std::make_unique<Monitor>()) {
    // Change reports arrive in the main context of the thread that asked for the monitor.
    monitor_->monitor = g_app_info_monitor_get();
    monitor_->handler = g_signal_connect_swapped(
        monitor_->monitor, "changed", G_CALLBACK(+[](DesktopEntryIndex* self) { self->changed(); }),
        this);
}

DesktopEntryIndex::~DesktopEntryIndex() {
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

DesktopEntryIndex::Contents DesktopEntryIndex::read() {
    Contents contents;
    GList* all = g_app_info_get_all();
    for (GList* item = all; item; item = item->next) {
        auto* info = static_cast<GAppInfo*>(item->data);
        if (!G_IS_DESKTOP_APP_INFO(info)) {
            continue;
        }
        auto* desktop = G_DESKTOP_APP_INFO(info);
        const char* id = g_app_info_get_id(info);
        const char* filename = g_desktop_app_info_get_filename(desktop);
        if (!id || !filename) {
            continue;
        }
        DesktopEntry entry;
        entry.identifier = QString::fromUtf8(id);
        if (entry.identifier.endsWith(QLatin1String(".desktop"))) {
            entry.identifier.chop(int(sizeof ".desktop") - 1);
        }
        entry.path = QFile::decodeName(filename);
        entry.icon = takeString(g_desktop_app_info_get_string(desktop, "Icon"));
        entry.startupWMClass = QString::fromUtf8(g_desktop_app_info_get_startup_wm_class(desktop));
        entry.dbusActivatable = g_desktop_app_info_get_boolean(desktop, "DBusActivatable");
        contents.entries.push_back(std::move(entry));
    }
    g_list_free_full(all, g_object_unref);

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
        add(contents.byPath, entry.path);
        add(contents.byWindowClass, entry.startupWMClass);
        add(contents.byFoldedIdentifier, entry.identifier.toCaseFolded());
        add(contents.byFoldedBasename,
            entry.identifier.section(QLatin1Char('.'), -1).toCaseFolded());
    }
    return contents;
}

void DesktopEntryIndex::rebuild() {
    std::lock_guard building(buildMutex_);
    stale_ = false;
    Contents fresh = read();
    std::unique_lock lock(mutex_);
    contents_ = std::move(fresh);
    built_ = true;
}

void DesktopEntryIndex::ensureBuilt() const {
    if (!stale_.load() && built_.load()) {
        return;
    }
    // One build at a time, outside the readers' lock: until the first is done, readers wait for
    // it; later, they keep reading the previous contents meanwhile.
    std::lock_guard building(buildMutex_);
    if (!stale_.exchange(false) && built_.load()) {
        return;
    }
    Contents fresh = read();
    std::unique_lock lock(mutex_);
    contents_ = std::move(fresh);
    built_ = true;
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

std::size_t DesktopEntryIndex::size() const {
    ensureBuilt();
    std::shared_lock lock(mutex_);
    return contents_.entries.size();
}

}  // namespace pellora::platform

#pragma once

#include "platform/DataFile.h"
#include "store/AppGroup.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace pellora {
class ServiceContext;
class AppShortcutsRefresher;
class GroupIconInvalidation;

namespace platform {
class ApplicationReader;
class BackgroundWriter;
class Dispatch;
class FileLocations;
class UserDefaults;
}  // namespace platform

// The group store: the user's groups and the digit shortcuts 1 to 9 bound to
// them. Loaded at creation from the groups file (shared by the main program and
// every standalone copy), else the standard defaults' mirror, else the built-in
// groups; written back after every change. A standalone copy only reads the file
// at start: it leaves it as it is and writes it on its own changes only.
//
// Every assignment of the groups publishes them, then runs the groups-changed
// chain: save the file and the mirror, drop digits of missing groups, empty the
// group-icon cache, refresh the shortcut actions. The list is encoded and the
// file and the mirror written off the main thread, one save at a time and in
// order; before quitting and when the store goes, at once. A change asked for while an
// assignment is in progress (by an observer of the signals it emits) is applied
// once that assignment, chain included, has finished. Main thread only.
class ConfigManager : public QObject {
    Q_OBJECT
public:
    using Shortcuts = QMap<std::int64_t, QUuid>;

    ConfigManager(const platform::FileLocations& locations, platform::UserDefaults& defaults,
                  GroupIconInvalidation& iconInvalidation,
                  AppShortcutsRefresher& shortcutsRefresher,
                  const platform::ApplicationReader& applicationReader,
                  platform::Dispatch& dispatch, QObject* parent = nullptr);
    ~ConfigManager() override;

    static ConfigManager& shared();
    static std::unique_ptr<ConfigManager> create(ServiceContext& context);

    // Three groups with fresh identifiers: Work, Creative, Utilities.
    static QList<AppGroup> defaultGroups();

    // "<Application Support>/Pellora/groups.json"; the folder is made when the
    // store is.
    QUrl groupsFileURL() const;

    const QList<AppGroup>& groups() const { return groups_; }
    void setGroups(QList<AppGroup> groups);
    // Takes a list just read from the groups file: published and run through the
    // groups-changed chain like any assignment, except that the file is not written back.
    void adoptGroupsFromFile(QList<AppGroup> groups);

    const Shortcuts& groupShortcuts() const { return shortcuts_; }
    void setGroupShortcuts(Shortcuts shortcuts);

    // Starts writing the groups file and the mirror.
    void saveGroups();
    // Waits until the groups and the shortcut table saved so far are on disk; false when the
    // last groups file write or a defaults write failed.
    bool synchronize();
    void pruneShortcuts();
    void saveShortcuts();
    Shortcuts loadShortcuts() const;
    void refreshAppShortcuts();

    // Adds the applications at `urls` that the group does not hold yet, each
    // identifier once, in order. Returns how many were appended. Asked while an
    // assignment is in progress, the count is what the current list would gain;
    // the applications are appended afterwards.
    int addApps(const QList<QUrl>& urls, const QUuid& groupId);
    void removeApp(const QString& bundleID, const QUuid& groupId);
    // Dragging forward lands just after `onto`, backward just before it.
    void reorderApp(const QString& bundleID, const QString& onto, const QUuid& groupId);
    void moveApp(const QString& bundleID, const QUuid& from, const QUuid& to);
    // Appends the group and binds the lowest free digit to it, if any.
    void addGroup(const AppGroup& group);

Q_SIGNALS:
    void groupsChanged();
    void groupShortcutsChanged();

private:
    void load();
    // A standalone copy's start: the file when it reads, else the mirror or the built-in
    // groups, none of them written to the file.
    std::optional<QList<AppGroup>> readGroupsFileInAgent();
    // The groups in the file; nothing when it is missing or cannot be read. One
    // that exists but cannot be read is moved aside, so the rewrite that
    // follows start-up does not destroy it; one that cannot be read just now, or
    // cannot be moved aside, is kept from that rewrite instead.
    std::optional<QList<AppGroup>> readGroupsFile();

    enum class FileWrite { Written, Skipped };
    void assignGroups(QList<AppGroup> groups, FileWrite fileWrite = FileWrite::Written);
    void assignShortcuts(Shortcuts shortcuts);
    void runGroupsChangedChain(FileWrite fileWrite);
    void scheduleSave(FileWrite fileWrite);
    void storeShortcuts();
    qsizetype indexOfGroup(const QUuid& id) const;
    void appendApps(const QList<AppItem>& items, const QUuid& groupId);

    // Runs `change` now, or after the assignment in progress.
    bool deferWhileBusy(std::function<void()> change);
    void beginChange();
    void endChange();

    const platform::ApplicationReader& applicationReader_;
    platform::UserDefaults& defaults_;
    GroupIconInvalidation& iconInvalidation_;
    AppShortcutsRefresher& shortcutsRefresher_;
    QString groupsFile_;
    std::unique_ptr<platform::BackgroundWriter> groupsWriter_;
    // Set while the file may hold groups this run could not read: only a change of the user's
    // replaces it.
    bool keepGroupsFile_ = false;
    // A file a standalone copy found damaged at start: set aside before its first write.
    std::optional<platform::DataFile::Identity> damagedGroupsFile_;

    QList<AppGroup> groups_;
    Shortcuts shortcuts_;

    int changeDepth_ = 0;
    bool drainingDeferred_ = false;
    std::deque<std::function<void()>> deferred_;
};

}  // namespace pellora

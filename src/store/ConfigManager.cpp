/*
 * Keeps the list of groups and the table of digit shortcuts in memory, and saves both. Loading
 * takes the groups from the file, else from the mirror in the defaults, else from the built-in
 * list. Each new list passes through assignGroups(), which stores it, announces it and then
 * schedules the save, prunes shortcuts, and refreshes icons and shortcut actions. A change
 * requested while another is still under way is queued by deferWhileBusy() and run in order by
 * endChange(), so listeners may call the setters from within a signal. Encoding and file writing
 * are handed to a background writer, and synchronize() waits for them.
 */
#include "store/ConfigManager.h"

#include "platform/ApplicationReader.h"
#include "platform/AtomicFile.h"
#include "platform/BackgroundWriter.h"
#include "platform/Bundle.h"
#include "platform/DataFile.h"
#include "platform/DecimalInteger.h"
#include "platform/Dispatch.h"
#include "platform/FileLocations.h"
#include "platform/Log.h"
#include "platform/ServiceContext.h"
#include "platform/UserDefaults.h"
#include "store/AppShortcutsRefresher.h"
#include "store/GroupIconInvalidation.h"
#include "store/ReadApps.h"
#include "store/UuidText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <utility>

namespace pellora {

namespace {

const QLatin1String groupsMirrorKey("pellora_groups");
const QLatin1String shortcutsKey("pellora_shortcuts");

// The built-in groups, used when neither the groups file nor the mirror can be
// read. Their identifiers are the ones the system the program was first made
// for uses.
struct BuiltInApp {
    const char* name;
    const char* bundleID;
};
struct BuiltInGroup {
    const char* name;
    const char* emoji;
    std::initializer_list<BuiltInApp> apps;
};
const BuiltInGroup builtInGroups[] = {
    {"Work",
     "💼",
     {{"Mail", "com.apple.mail"},
      {"Calendar", "com.apple.iCal"},
      {"Notes", "com.apple.Notes"},
      {"Reminders", "com.apple.reminders"}}},
    {"Creative", "🎨", {{"Photos", "com.apple.Photos"}, {"Preview", "com.apple.Preview"}}},
    {"Utilities",
     "🔧",
     {{"Terminal", "com.apple.Terminal"},
      {"Activity Monitor", "com.apple.ActivityMonitor"},
      {"Disk Utility", "com.apple.DiskUtility"}}},
};

const platform::Log& log() {
    static const platform::Log instance(QStringLiteral("com.pellora"), QStringLiteral("groups"));
    return instance;
}

QByteArray encodeShortcuts(const ConfigManager::Shortcuts& shortcuts) {
    QJsonObject object;
    for (auto it = shortcuts.cbegin(); it != shortcuts.cend(); ++it) {
        // JSON keys have to be text, so digit 3 becomes the key "3"; loadShortcuts() parses it
        // back.
        object.insert(QString::number(it.key()), uuidString(it.value()));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}  // namespace

ConfigManager::ConfigManager(const platform::FileLocations& locations,
                             platform::UserDefaults& defaults,
                             GroupIconInvalidation& iconInvalidation,
                             AppShortcutsRefresher& shortcutsRefresher,
                             const platform::ApplicationReader& applicationReader,
                             platform::Dispatch& dispatch, QObject* parent)
    : QObject(parent),
      applicationReader_(applicationReader),
      defaults_(defaults),
      iconInvalidation_(iconInvalidation),
      shortcutsRefresher_(shortcutsRefresher),
      groupsWriter_(std::make_unique<platform::BackgroundWriter>(dispatch)) {
    // Without an application object there is no quit signal to follow, and the destructor's
    // synchronize() is then the one that counts.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (!synchronize()) {
                log().error(QStringLiteral("The groups could not all be written before quitting"));
            }
        });
    }
    const QString folder = locations.applicationSupportDirectory() + QStringLiteral("/Pellora");
    QDir().mkpath(folder);
    // What writers killed in earlier runs left behind.
    platform::AtomicFile::removeAbandonedTemporaryFiles(folder);
    // The path and the writer have to exist before load(), which already schedules a save.
    groupsFile_ = folder + QStringLiteral("/groups.json");
    load();
}

ConfigManager::~ConfigManager() {
    // Flushes what is still scheduled before the members go away. The result is dropped here; the
    // quit handler above is the place that logs a failure.
    synchronize();
}

ConfigManager& ConfigManager::shared() {
    return ServiceContext::current().get<ConfigManager>();
}

std::unique_ptr<ConfigManager> ConfigManager::create(ServiceContext& context) {
    return std::make_unique<ConfigManager>(
        context.get<platform::FileLocations>(),
        context.get<platform::UserDefaultsCenter>().standard(),
        context.get<GroupIconInvalidation>(), context.get<AppShortcutsRefresher>(),
        context.get<platform::ApplicationReader>(), context.get<platform::Dispatch>());
}

// Each call makes new identifiers for the groups. Shortcuts stored for earlier groups therefore
// match none of them, and load() prunes them.
QList<AppGroup> ConfigManager::defaultGroups() {
    QList<AppGroup> groups;
    for (const BuiltInGroup& builtIn : builtInGroups) {
        QList<AppItem> apps;
        for (const BuiltInApp& app : builtIn.apps) {
            apps.append({QString::fromUtf8(app.name), QString::fromUtf8(app.bundleID)});
        }
        groups.append(AppGroup::created(QString::fromUtf8(builtIn.name),
                                        QString::fromUtf8(builtIn.emoji), std::move(apps)));
    }
    return groups;
}

QUrl ConfigManager::groupsFileURL() const {
    return QUrl::fromLocalFile(groupsFile_);
}

void ConfigManager::load() {
    // Held open over the whole load, so that a setter called by a listener waits until groups and
    // shortcuts are both in place.
    beginChange();
    const bool agent = platform::isAgentProcess();
    std::optional<QList<AppGroup>> loaded = agent ? readGroupsFileInAgent() : readGroupsFile();
    if (!loaded) {
        // An empty but readable list in the file counts as loaded; the mirror is used only when
        // reading the file gave no list at all.
        if (const std::optional<QByteArray> mirror = defaults_.data(groupsMirrorKey)) {
            loaded = AppGroup::decodeList(*mirror);
        }
    }
    if (!loaded) {
        loaded = defaultGroups();
    }
    // The main program keeps the file; a copy writing back what it read could undo a change
    // the main program saved in the meantime.
    assignGroups(std::move(*loaded), agent ? FileWrite::Skipped : FileWrite::Written);
    // The hold on the file covers just the save scheduled by the assignment above. The next change
    // to the groups writes the file again.
    keepGroupsFile_ = false;

    // This has to come after the groups. While the manager is being constructed the table is still
    // empty, so the pruning inside assignGroups() finds nothing to remove and leaves the stored
    // table alone until it is read here.
    assignShortcuts(loadShortcuts());
    // The table just read was not yet checked against the groups, so digits of groups that no
    // longer exist go now.
    pruneShortcuts();
    saveShortcuts();
    refreshAppShortcuts();
    endChange();
}

std::optional<QList<AppGroup>> ConfigManager::readGroupsFile() {
    // Another process starting at the same time may move the same unreadable file aside and
    // write its own good one meanwhile: that one is read, never set aside.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Read afresh at each attempt, because a file found changed has to be judged by its new
        // content.
        const platform::DataFile::Contents contents = platform::DataFile::read(groupsFile_);
        if (contents.status == platform::DataFile::Status::Missing) {
            return std::nullopt;
        }
        if (contents.status == platform::DataFile::Status::Read) {
            // Bytes that could be read but not decoded fall through to the set-aside step below,
            // just like an unreadable file.
            if (std::optional<QList<AppGroup>> groups = AppGroup::decodeList(contents.bytes)) {
                return groups;
            }
        }
        if (contents.status == platform::DataFile::Status::Unavailable) {
            log().warning(QStringLiteral("The groups file cannot be read now (%1); it is left "
                                         "as it is until the groups change")
                              .arg(contents.error));
            // Stops load() from replacing a file that may still hold good groups with the mirror's
            // or the built-in ones.
            keepGroupsFile_ = true;
            return std::nullopt;
        }
        QString aside;
        QString error;
        // The identity is that of the content just judged. If another file has taken its place,
        // the answer is Changed and the loop reads that one instead of moving it.
        switch (platform::DataFile::moveAside(groupsFile_, contents.identity(), &aside, &error)) {
            case platform::DataFile::SetAside::Moved:
                log().warning(QStringLiteral("The groups file could not be read; it was kept as %1")
                                  .arg(aside));
                // The damaged file is out of the way, so keepGroupsFile_ stays unset and load()
                // writes a new file in its place.
                return std::nullopt;
            case platform::DataFile::SetAside::Gone:
                return std::nullopt;
            case platform::DataFile::SetAside::Changed:
                continue;
            case platform::DataFile::SetAside::Failed:
                log().warning(QStringLiteral("The groups file %1 cannot be read and cannot be "
                                             "moved aside (%2); it is left as it is until the "
                                             "groups change")
                                  .arg(groupsFile_, error));
                keepGroupsFile_ = true;
                return std::nullopt;
        }
    }
    // Reached when the file had changed at all three attempts; load() then goes on to the mirror.
    return std::nullopt;
}

// A copy reads once and moves nothing while loading. It only notes which file was damaged.
std::optional<QList<AppGroup>> ConfigManager::readGroupsFileInAgent() {
    const platform::DataFile::Contents contents = platform::DataFile::read(groupsFile_);
    if (contents.status == platform::DataFile::Status::Read) {
        if (std::optional<QList<AppGroup>> groups = AppGroup::decodeList(contents.bytes)) {
            return groups;
        }
    }
    if (contents.status == platform::DataFile::Status::Read ||
        contents.status == platform::DataFile::Status::Unreadable) {
        // scheduleSave() picks this identity up when the file is really to be written, and sets
        // the damaged file aside at that point.
        damagedGroupsFile_ = contents.identity();
    }
    return std::nullopt;
}

// For a list that came from the file: it is announced and mirrored like others, but not written
// back, since the file may have moved on since it was read.
void ConfigManager::adoptGroupsFromFile(QList<AppGroup> groups) {
    if (deferWhileBusy([this, groups] { adoptGroupsFromFile(groups); })) {
        return;
    }
    beginChange();
    assignGroups(std::move(groups), FileWrite::Skipped);
    endChange();
}

// Replaces the whole list. The queued closure holds its own copy, because it may run after the
// caller has returned.
void ConfigManager::setGroups(QList<AppGroup> groups) {
    if (deferWhileBusy([this, groups] { setGroups(groups); })) {
        return;
    }
    beginChange();
    assignGroups(std::move(groups));
    endChange();
}

void ConfigManager::setGroupShortcuts(Shortcuts shortcuts) {
    if (deferWhileBusy([this, shortcuts] { setGroupShortcuts(shortcuts); })) {
        return;
    }
    beginChange();
    assignShortcuts(std::move(shortcuts));
    endChange();
}

// Expects an open change, which each caller provides. Listeners already see the new list, but the
// shortcuts are not yet pruned at that moment. A setter called by a listener is queued, so groups_
// is still the same list when the chain below runs.
void ConfigManager::assignGroups(QList<AppGroup> groups, FileWrite fileWrite) {
    groups_ = std::move(groups);
    Q_EMIT groupsChanged();
    runGroupsChangedChain(fileWrite);
}

// Announces the table before saving it, and does not check that its groups exist; pruneShortcuts()
// does that when the groups change.
void ConfigManager::assignShortcuts(Shortcuts shortcuts) {
    shortcuts_ = std::move(shortcuts);
    Q_EMIT groupShortcutsChanged();
    saveShortcuts();
}

// The icons are invalidated as a whole, since nothing here works out which groups differ from the
// list before.
void ConfigManager::runGroupsChangedChain(FileWrite fileWrite) {
    scheduleSave(fileWrite);
    pruneShortcuts();
    iconInvalidation_.invalidateAll();
    refreshAppShortcuts();
}

void ConfigManager::saveGroups() {
    scheduleSave(FileWrite::Written);
}

void ConfigManager::scheduleSave(FileWrite fileWrite) {
    // Even when this is false the job is scheduled, because the mirror in the defaults has to
    // follow each change.
    const bool writeFile = fileWrite == FileWrite::Written && !keepGroupsFile_;
    std::optional<platform::DataFile::Identity> damaged;
    if (writeFile) {
        // Taking the identity out lets just one job deal with the damaged file. When the file is
        // not to be written, the identity stays noted for a later save.
        damaged = std::exchange(damagedGroupsFile_, std::nullopt);
    }
    // The list is shared with the write, not copied; the defaults take values from any thread.
    groupsWriter_->schedule(
        [groups = groups_, file = groupsFile_, &defaults = defaults_, writeFile, damaged] {
            // The encoding is part of the job, so the caller does not wait for it. The job works
            // on its own captured values and does not touch the manager.
            const QByteArray bytes = AppGroup::encodeList(groups);
            QString error;
            bool written = true;
            bool replaceFile = writeFile;
            if (damaged) {
                QString aside;
                switch (platform::DataFile::moveAside(file, *damaged, &aside, &error)) {
                    case platform::DataFile::SetAside::Moved:
                        log().warning(
                            QStringLiteral("The groups file could not be read; it was kept as %1")
                                .arg(aside));
                        break;
                    case platform::DataFile::SetAside::Gone:
                    case platform::DataFile::SetAside::Changed:
                        // The damaged file is no longer at this path, so there is nothing to
                        // preserve and the write goes ahead.
                        break;
                    case platform::DataFile::SetAside::Failed:
                        log().warning(QStringLiteral("The groups file %1 cannot be read and cannot "
                                                     "be moved aside (%2); it is left as it is")
                                          .arg(file, error));
                        // The damaged file could not be preserved, so it is not overwritten. The
                        // job reports failure, but the mirror below still receives the groups.
                        replaceFile = false;
                        written = false;
                        break;
                }
            }
            if (replaceFile) {
                written = platform::AtomicFile::write(file, bytes, 0600, &error);
                if (!written) {
                    log().warning(QStringLiteral("The groups file was not written: %1").arg(error));
                }
                // Runs whether or not the write succeeded, so an older file left in place is also
                // limited to its owner.
                QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
            }
            // The mirror takes the list even when the file could not be written.
            defaults.set(groupsMirrorKey, platform::PropertyList(bytes));
            // Stays true for a job that was only meant to update the mirror, since no file write
            // was asked for.
            return written;
        });
}

bool ConfigManager::synchronize() {
    // The flush comes first because the pending job puts the mirror into the defaults;
    // synchronizing them earlier would miss it.
    const bool written = groupsWriter_->flush();
    // The defaults stand on the left of the && so that they are synchronized even when the file
    // could not be written.
    return defaults_.synchronize() && written;
}

// Removes the digits whose group is gone. With 1 and 2 assigned and the group of 2 deleted, only 1
// remains, and the other digits do not move up.
void ConfigManager::pruneShortcuts() {
    QSet<QUuid> present;
    for (const AppGroup& group : groups_) {
        present.insert(group.id);
    }
    Shortcuts pruned = shortcuts_;
    pruned.removeIf([&](const auto& entry) { return !present.contains(entry.value()); });
    // Entries are only removed, never altered, so an equal size means an equal table. Returning
    // here avoids a needless save and signal.
    if (pruned.size() == shortcuts_.size()) {
        return;
    }
    // All stale digits go in one step, so no observer sees a half-pruned table.
    shortcuts_ = std::move(pruned);
    storeShortcuts();
    Q_EMIT groupShortcutsChanged();
}

void ConfigManager::saveShortcuts() {
    storeShortcuts();
}

void ConfigManager::storeShortcuts() {
    defaults_.set(shortcutsKey, platform::PropertyList(encodeShortcuts(shortcuts_)));
}

// All or nothing: one key that is no integer, or one value that is no identifier, gives an empty
// table instead of a partial one. The range of the digits is not checked here.
ConfigManager::Shortcuts ConfigManager::loadShortcuts() const {
    const std::optional<QByteArray> data = defaults_.data(shortcutsKey);
    if (!data) {
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return {};
    }
    const QJsonObject object = document.object();
    Shortcuts shortcuts;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::optional<std::int64_t> digit = platform::parseDecimalInteger(it.key());
        const QJsonValue value = it.value();
        const std::optional<QUuid> id =
            value.isString() ? uuidFromString(value.toString()) : std::nullopt;
        if (!digit || !id) {
            return {};
        }
        shortcuts.insert(*digit, *id);
    }
    return shortcuts;
}

// Skipped in a standalone copy; the main program is the one that refreshes the shortcut actions.
void ConfigManager::refreshAppShortcuts() {
    if (platform::isAgentProcess()) {
        return;
    }
    shortcutsRefresher_.updateAppShortcutParameters();
}

// Gives -1 for an unknown identifier. The index holds only as long as groups_ is not replaced, so
// deferred changes look it up again.
qsizetype ConfigManager::indexOfGroup(const QUuid& id) const {
    for (qsizetype i = 0; i < groups_.size(); ++i) {
        if (groups_[i].id == id) {
            return i;
        }
    }
    return -1;
}

// Returns how many items were read from the URLs, or 0 for an unknown group or when nothing was
// read.
int ConfigManager::addApps(const QList<QUrl>& urls, const QUuid& groupId) {
    const qsizetype index = indexOfGroup(groupId);
    if (index < 0) {
        return 0;
    }
    const QList<AppItem> items = readApps(applicationReader_, urls, groups_[index].apps);
    if (items.isEmpty()) {
        return 0;
    }
    // Only the append is deferred; the reading is done by now. The count is returned before the
    // items are in the list, and appendApps() checks group and duplicates again when it runs.
    if (deferWhileBusy([this, items, groupId] { appendApps(items, groupId); })) {
        return static_cast<int>(items.size());
    }
    appendApps(items, groupId);
    return static_cast<int>(items.size());
}

void ConfigManager::appendApps(const QList<AppItem>& items, const QUuid& groupId) {
    const qsizetype index = indexOfGroup(groupId);
    if (index < 0) {
        return;
    }
    // Changes are made to a copy and handed to setGroups(), so that groups_ never changes without
    // the signal and the save.
    QList<AppGroup> groups = groups_;
    QList<AppItem>& apps = groups[index].apps;
    QSet<QString> present;
    for (const AppItem& app : apps) {
        present.insert(app.bundleID);
    }
    bool appended = false;
    for (const AppItem& item : items) {
        if (!present.contains(item.bundleID)) {
            apps.append(item);
            // Noting each appended item also filters duplicates within the new items themselves.
            present.insert(item.bundleID);
            appended = true;
        }
    }
    if (!appended) {
        // With nothing new, the list is left alone and neither a signal nor a save follows.
        return;
    }
    setGroups(std::move(groups));
}

void ConfigManager::removeApp(const QString& bundleID, const QUuid& groupId) {
    if (deferWhileBusy([this, bundleID, groupId] { removeApp(bundleID, groupId); })) {
        return;
    }
    const qsizetype index = indexOfGroup(groupId);
    if (index < 0) {
        return;
    }
    QList<AppGroup> groups = groups_;
    // Removes each entry with this identifier, should the group hold more than one.
    groups[index].apps.removeIf([&](const AppItem& app) { return app.bundleID == bundleID; });
    setGroups(std::move(groups));
}

// Puts an app in the place of another one in the same group. The check for a busy manager comes
// first, so that a queued call judges the list as it is when it finally runs.
void ConfigManager::reorderApp(const QString& bundleID, const QString& onto, const QUuid& groupId) {
    if (deferWhileBusy([this, bundleID, onto, groupId] { reorderApp(bundleID, onto, groupId); })) {
        return;
    }
    if (bundleID == onto) {
        return;
    }
    const qsizetype index = indexOfGroup(groupId);
    if (index < 0) {
        return;
    }
    QList<AppGroup> groups = groups_;
    QList<AppItem>& apps = groups[index].apps;
    auto firstIndex = [&](const QString& id) -> qsizetype {
        for (qsizetype i = 0; i < apps.size(); ++i) {
            if (apps[i].bundleID == id) {
                return i;
            }
        }
        return -1;
    };
    const qsizetype from = firstIndex(bundleID);
    qsizetype to = firstIndex(onto);
    if (from < 0 || to < 0) {
        return;
    }
    // Moving towards the end places the app behind the target, moving towards the start places it
    // in front.
    if (from < to) {
        ++to;
    }
    // `to` counts positions before the removal.
    const AppItem moved = apps.takeAt(from);
    // Taking the app out shifts later positions down by one. In A B C D, A onto C has from 0 and
    // to 3, so it is inserted at 2 and gives B C A D. D onto B has from 3 and to 1 and gives A D B
    // C.
    apps.insert(to > from ? to - 1 : to, moved);
    setGroups(std::move(groups));
}

void ConfigManager::moveApp(const QString& bundleID, const QUuid& from, const QUuid& to) {
    if (deferWhileBusy([this, bundleID, from, to] { moveApp(bundleID, from, to); })) {
        return;
    }
    // Without this, a move within one group would take the app out and append it at the end.
    if (from == to) {
        return;
    }
    const qsizetype source = indexOfGroup(from);
    const qsizetype target = indexOfGroup(to);
    // Both groups must exist before anything is taken out, or the app would be lost from its
    // source.
    if (source < 0 || target < 0) {
        return;
    }
    QList<AppGroup> groups = groups_;
    QList<AppItem>& sourceApps = groups[source].apps;
    const auto taken = std::find_if(sourceApps.cbegin(), sourceApps.cend(),
                                    [&](const AppItem& app) { return app.bundleID == bundleID; });
    if (taken == sourceApps.cend()) {
        return;
    }
    // Copied before the removal, which invalidates the iterator.
    const AppItem app = *taken;
    sourceApps.removeIf([&](const AppItem& item) { return item.bundleID == bundleID; });
    QList<AppItem>& targetApps = groups[target].apps;
    const bool targetHasIt =
        std::any_of(targetApps.cbegin(), targetApps.cend(),
                    [&](const AppItem& item) { return item.bundleID == bundleID; });
    // When the target already has the app, its own entry and position stay, and the app still
    // leaves the source.
    if (!targetHasIt) {
        targetApps.append(app);
    }
    setGroups(std::move(groups));
}

void ConfigManager::addGroup(const AppGroup& group) {
    if (deferWhileBusy([this, group] { addGroup(group); })) {
        return;
    }
    // One change spans both steps, so requests made by listeners wait until the group also has its
    // digit.
    beginChange();
    QList<AppGroup> groups = groups_;
    groups.append(group);
    // The group goes in before its shortcut, so a listener to the shortcut signal can find it.
    // This step also prunes, which may free a digit for the search below.
    assignGroups(std::move(groups));
    // Takes the lowest free digit: with 1, 2 and 4 in use the group gets 3. When all nine are
    // taken it gets none.
    for (std::int64_t digit = 1; digit <= 9; ++digit) {
        if (!shortcuts_.contains(digit)) {
            Shortcuts shortcuts = shortcuts_;
            shortcuts.insert(digit, group.id);
            assignShortcuts(std::move(shortcuts));
            break;
        }
    }
    endChange();
}

// True means that the change was queued and the caller must return at once; false means that the
// caller carries it out itself. The closure has to own its data, since it runs later.
bool ConfigManager::deferWhileBusy(std::function<void()> change) {
    if (changeDepth_ == 0) {
        return false;
    }
    deferred_.push_back(std::move(change));
    return true;
}

// Each call needs its endChange() on every path; otherwise the depth never returns to zero and
// later changes stay queued.
void ConfigManager::beginChange() {
    ++changeDepth_;
}

void ConfigManager::endChange() {
    // Only the outermost change drains the queue. A queued change opens and closes a change of its
    // own, and the second test makes that inner call return instead of starting another drain.
    if (--changeDepth_ > 0 || drainingDeferred_) {
        return;
    }
    drainingDeferred_ = true;
    while (!deferred_.empty()) {
        // Taken off the queue before it runs, because the change may itself add to the queue. Such
        // additions go to the end and are handled by this same loop.
        std::function<void()> change = std::move(deferred_.front());
        deferred_.pop_front();
        change();
    }
    drainingDeferred_ = false;
}

}  // namespace pellora

/*
 * Exports the groups, shortcuts and popup preferences to a JSON file and brings them back. Export
 * takes a snapshot with current, encodes it and writes the file. Import reads the file, decodes
 * it, asks for replace or merge and hands the result to apply, the step that changes the store,
 * the standalone agents and the shared defaults. Decoding is strict about the types of known keys
 * but skips unknown ones, and nothing is changed until the whole file has been read and the user
 * has chosen.
 */
#include "shell/GroupsBackup.h"

#include "platform/AtomicFile.h"
#include "platform/Bundle.h"
#include "platform/DataFile.h"
#include "platform/DecimalInteger.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "shell/Alerts.h"
#include "shell/FileDialogs.h"
#include "shell/StandaloneService.h"
#include "store/InternetDate.h"
#include "store/JsonReader.h"
#include "store/JsonWriter.h"
#include "store/SharedDefaults.h"
#include "store/UuidText.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace pellora {

namespace {

using Kind = JsonReader::Kind;

// The top-level names of the file, shared by encode and decodeObject; with one renamed, files
// exported before would no longer give that value.
const QLatin1String appVersionKey("appVersion");
const QLatin1String exportedAtKey("exportedAt");
const QLatin1String formatVersionKey("formatVersion");
const QLatin1String groupsKey("groups");
const QLatin1String preferencesKey("preferences");
const QLatin1String shortcutsKey("shortcuts");

// Compares raw bytes, so a key needs no conversion to QString. The sizes are compared first, which
// keeps memcmp within both texts.
bool is(QByteArrayView key, QLatin1String name) {
    return key.size() == name.size() && std::memcmp(key.data(), name.data(), key.size()) == 0;
}

// 0 gives "0 groups", 1 gives "1 group", 2 gives "2 groups".
QString plural(std::int64_t count, const char* noun) {
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(noun) +
           (count == 1 ? QString() : QStringLiteral("s"));
}

// The reading of one typed, optional value: null counts as absent, a value of another type
// makes the whole document unreadable.
class TypedReader {
public:
    explicit TypedReader(JsonReader& reader) : reader_(reader) {}

    bool ok() const { return ok_ && !reader_.failed(); }
    // Notes the mismatch but still consumes the value, so that the caller's loop can go on to the
    // next key.
    void fail() {
        ok_ = false;
        reader_.skipValue();
    }

    // read is called for a value that is not null and returns nothing on a mismatch, after
    // consuming it. For a key given twice the last value counts, and a later null clears an
    // earlier value.
    template <class T, class Read>
    void optional(std::optional<T>& field, Read read) {
        if (reader_.peek() == Kind::null) {
            reader_.readNull();
            field.reset();
            return;
        }
        if (std::optional<T> value = read()) {
            field = std::move(value);
        } else {
            ok_ = false;
        }
    }

    void text(std::optional<QString>& field) {
        optional(field, [this]() -> std::optional<QString> {
            if (reader_.peek() != Kind::string) {
                reader_.skipValue();
                return std::nullopt;
            }
            return reader_.readString();
        });
    }

    void boolean(std::optional<bool>& field) {
        optional(field, [this]() -> std::optional<bool> {
            if (reader_.peek() != Kind::boolean) {
                reader_.skipValue();
                return std::nullopt;
            }
            return reader_.readBoolean();
        });
    }

    void integer(std::optional<std::int64_t>& field) {
        optional(field, [this]() -> std::optional<std::int64_t> {
            if (reader_.peek() != Kind::number) {
                reader_.skipValue();
                return std::nullopt;
            }
            const std::optional<JsonReader::Number> number = reader_.readNumber();
            // A number for which exactInteger gives nothing is treated like a value of the wrong
            // type.
            return number ? number->exactInteger() : std::nullopt;
        });
    }

    void date(std::optional<QDateTime>& field) {
        optional(field, [this]() -> std::optional<QDateTime> {
            // Goes through text for the type check, which marks the failure itself. A string that
            // is not a readable date rejects the document too; a null has already been handled by
            // optional.
            std::optional<QString> text;
            this->text(text);
            return text ? parseInternetDateTime(*text) : std::nullopt;
        });
    }

private:
    JsonReader& reader_;
    // Once false it stays false: a later good value does not make up for a bad one.
    bool ok_ = true;
};

// Returns nothing when a known key has the wrong type. decodeObject calls this through
// TypedReader::optional, so one bad preference rejects the whole backup instead of being dropped
// quietly.
std::optional<GroupsBackup::Preferences> readPreferences(JsonReader& reader) {
    if (!reader.beginObject()) {
        return std::nullopt;
    }
    GroupsBackup::Preferences preferences;
    TypedReader typed(reader);
    while (std::optional<QByteArrayView> key = reader.nextKey()) {
        if (is(*key, keys::panelTheme)) {
            typed.text(preferences.panelTheme);
        } else if (is(*key, keys::glassyStyle)) {
            typed.boolean(preferences.glassyStyle);
        } else if (is(*key, keys::popupColumns)) {
            typed.integer(preferences.popupColumns);
        } else if (is(*key, keys::popupMaxRows)) {
            typed.integer(preferences.popupMaxRows);
        } else if (is(*key, keys::popupShowsTitles)) {
            typed.boolean(preferences.popupShowsTitles);
        } else if (is(*key, keys::popupAnchor)) {
            typed.text(preferences.popupAnchor);
        } else {
            // An unknown key's value must still be consumed, or nextKey would not find the next
            // key.
            reader.skipValue();
        }
    }
    return typed.ok() ? std::optional(preferences) : std::nullopt;
}

// An object of digit texts to strict identifiers; a key given twice keeps its place and takes
// its last value.
std::optional<QList<GroupsBackup::Shortcut>> readShortcuts(JsonReader& reader) {
    if (!reader.beginObject()) {
        return std::nullopt;
    }
    QList<GroupsBackup::Shortcut> shortcuts;
    bool ok = true;
    while (std::optional<QByteArrayView> key = reader.nextKey()) {
        const QString name = QString::fromUtf8(*key);
        std::optional<QUuid> id;
        // Unlike a preference, a null here is not taken as absent: it is no string, leaves id
        // empty and rejects the shortcuts.
        if (reader.peek() == Kind::string) {
            if (std::optional<QString> text = reader.readString()) {
                id = uuidFromString(*text);
            }
        } else {
            reader.skipValue();
        }
        if (!id) {
            // The loop runs on after a bad entry and the verdict falls at the end, so the rest of
            // the object is still consumed.
            ok = false;
            continue;
        }
        const auto same = std::find_if(shortcuts.begin(), shortcuts.end(),
                                       [&](const auto& entry) { return entry.first == name; });
        if (same != shortcuts.end()) {
            same->second = *id;
        } else {
            shortcuts.append({name, *id});
        }
    }
    return ok && !reader.failed() ? std::optional(shortcuts) : std::nullopt;
}

// One group that cannot be read rejects the whole list, so an import never brings in part of a
// file without saying so.
std::optional<QList<AppGroup>> readGroups(JsonReader& reader) {
    if (!reader.beginArray()) {
        return std::nullopt;
    }
    QList<AppGroup> groups;
    bool ok = true;
    while (reader.hasNextElement()) {
        if (std::optional<AppGroup> group = AppGroup::read(reader)) {
            groups.append(std::move(*group));
        } else {
            ok = false;
        }
    }
    return ok && !reader.failed() ? std::optional(groups) : std::nullopt;
}

std::optional<GroupsBackup> decodeObject(QByteArrayView bytes) {
    JsonReader reader(bytes);
    // Peeking first sends a bare array back as "not an object", and decode then tries it as a
    // plain list of groups.
    if (reader.peek() != Kind::object || !reader.beginObject()) {
        return std::nullopt;
    }
    GroupsBackup backup;
    // Kept apart from backup.groups to tell a missing key from an empty list: {"groups": []}
    // decodes, {} does not.
    std::optional<QList<AppGroup>> groups;
    TypedReader typed(reader);
    while (std::optional<QByteArrayView> key = reader.nextKey()) {
        if (is(*key, formatVersionKey)) {
            typed.integer(backup.formatVersion);
        } else if (is(*key, exportedAtKey)) {
            typed.date(backup.exportedAt);
        } else if (is(*key, appVersionKey)) {
            typed.text(backup.appVersion);
        } else if (is(*key, groupsKey)) {
            // The one required key: a null is refused here, where the optional fields would take
            // it as absent.
            if (reader.peek() != Kind::array) {
                typed.fail();
            } else if (!(groups = readGroups(reader))) {
                typed.fail();
            }
        } else if (is(*key, shortcutsKey)) {
            typed.optional(backup.shortcuts, [&] {
                // The comma expression consumes the value of the wrong type, then yields nullopt,
                // which optional records as a failure.
                return reader.peek() == Kind::object ? readShortcuts(reader)
                                                     : (reader.skipValue(), std::nullopt);
            });
        } else if (is(*key, preferencesKey)) {
            typed.optional(backup.preferences, [&] {
                return reader.peek() == Kind::object ? readPreferences(reader)
                                                     : (reader.skipValue(), std::nullopt);
            });
        } else {
            reader.skipValue();
        }
    }
    // Further content after the closing brace also makes the document unreadable.
    if (!typed.ok() || !groups || !reader.atEnd()) {
        return std::nullopt;
    }
    backup.groups = std::move(*groups);
    return backup;
}

void writeShortcuts(JsonWriter& writer, const QList<GroupsBackup::Shortcut>& shortcuts) {
    // Sorts a copy, so the backup itself keeps its order. Comparing UTF-8 bytes gives the file the
    // same key order as elsewhere: "+3" comes before "3", because '+' is the smaller byte.
    QList<GroupsBackup::Shortcut> sorted = shortcuts;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        const QByteArray left = a.first.toUtf8();
        const QByteArray right = b.first.toUtf8();
        return left < right;
    });
    writer.beginObject();
    for (const auto& [digit, id] : sorted) {
        writer.key(digit);
        writer.value(uuidString(id));
    }
    writer.endObject();
}

void writePreferences(JsonWriter& writer, const GroupsBackup::Preferences& preferences) {
    // Keys in byte order.
    writer.beginObject();
    // An unset preference is left out instead of being written as null; reading gives an empty
    // field either way.
    if (preferences.glassyStyle) {
        writer.key(keys::glassyStyle);
        writer.value(*preferences.glassyStyle);
    }
    if (preferences.panelTheme) {
        writer.key(keys::panelTheme);
        writer.value(*preferences.panelTheme);
    }
    if (preferences.popupAnchor) {
        writer.key(keys::popupAnchor);
        writer.value(*preferences.popupAnchor);
    }
    if (preferences.popupColumns) {
        writer.key(keys::popupColumns);
        writer.value(*preferences.popupColumns);
    }
    if (preferences.popupMaxRows) {
        writer.key(keys::popupMaxRows);
        writer.value(*preferences.popupMaxRows);
    }
    if (preferences.popupShowsTitles) {
        writer.key(keys::popupShowsTitles);
        writer.value(*preferences.popupShowsTitles);
    }
    writer.endObject();
}

GroupsBackup::ImportOutcome failure(const char* message) {
    GroupsBackup::ImportOutcome outcome;
    outcome.failed = true;
    outcome.message = QString::fromUtf8(message);
    return outcome;
}

}  // namespace

// A key the defaults do not hold leaves its field empty, so the export omits it and a later import
// does not touch that setting.
GroupsBackup::Preferences GroupsBackup::Preferences::fromDefaults() {
    const platform::UserDefaults& suite = sharedDefaults();
    auto value = [&](QLatin1String key) { return suite.object(key); };
    Preferences preferences;
    if (auto v = value(keys::panelTheme)) {
        preferences.panelTheme = v->toString();
    }
    if (auto v = value(keys::glassyStyle)) {
        preferences.glassyStyle = v->toBoolean();
    }
    if (auto v = value(keys::popupColumns)) {
        preferences.popupColumns = v->toInteger();
    }
    if (auto v = value(keys::popupMaxRows)) {
        preferences.popupMaxRows = v->toInteger();
    }
    if (auto v = value(keys::popupShowsTitles)) {
        preferences.popupShowsTitles = v->toBoolean();
    }
    if (auto v = value(keys::popupAnchor)) {
        preferences.popupAnchor = v->toString();
    }
    return preferences;
}

// Writes the fields that are set and leaves the other defaults as they are, so a backup with just
// a theme changes just the theme.
void GroupsBackup::Preferences::writeToDefaults() const {
    platform::UserDefaults& suite = sharedDefaults();
    if (panelTheme) {
        suite.set(keys::panelTheme, *panelTheme);
    }
    if (glassyStyle) {
        suite.set(keys::glassyStyle, *glassyStyle);
    }
    if (popupColumns) {
        // std::int64_t may be long, which is a distinct type from long long even at the same
        // width; the cast names the type passed to set.
        suite.set(keys::popupColumns, static_cast<long long>(*popupColumns));
    }
    if (popupMaxRows) {
        suite.set(keys::popupMaxRows, static_cast<long long>(*popupMaxRows));
    }
    if (popupShowsTitles) {
        suite.set(keys::popupShowsTitles, *popupShowsTitles);
    }
    if (popupAnchor) {
        suite.set(keys::popupAnchor, *popupAnchor);
    }
}

QString GroupsBackup::exportedText(qsizetype count, const QString& fileName) {
    return QStringLiteral("Exported ") + plural(count, "group") + QStringLiteral(" to ") +
           fileName + QLatin1Char('.');
}

QString GroupsBackup::importQuestion(std::int64_t count) {
    return QStringLiteral("Import ") + plural(count, "group") + QLatin1Char('?');
}

QString GroupsBackup::defaultFileName(const QDate& today) {
    // Year first, with month and day padded to two digits, so that sorting the files by name sorts
    // them by date.
    return QStringLiteral("Pellora Backup ") + today.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".json");
}

std::optional<QString> GroupsBackup::currentAppVersion() {
    const std::optional<platform::PropertyList> version =
        platform::Bundle::main().object(QStringLiteral("CFBundleShortVersionString"));
    return version ? version->toString() : std::nullopt;
}

GroupsBackup GroupsBackup::current(const QDateTime& now) {
    const ConfigManager& store = ConfigManager::shared();
    GroupsBackup backup;
    backup.formatVersion = 1;
    backup.exportedAt = now;
    backup.appVersion = currentAppVersion();
    backup.groups = store.groups();
    QList<Shortcut> shortcuts;
    const ConfigManager::Shortcuts& table = store.groupShortcuts();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        // The store keys its table by number, the file by text: 3 becomes "3" here, and
        // validShortcuts turns it back on import.
        shortcuts.append({QString::number(it.key()), it.value()});
    }
    backup.shortcuts = shortcuts;
    backup.preferences = Preferences::fromDefaults();
    return backup;
}

QByteArray GroupsBackup::makeCurrentBackupData() {
    return current(QDateTime::currentDateTimeUtc()).encode();
}

// The keys are written by hand in byte order, from appVersion to shortcuts, so a new key has to be
// placed where it sorts. Optional parts are left out when empty.
QByteArray GroupsBackup::encode() const {
    JsonWriter writer(0, JsonWriter::Style::pretty);
    writer.beginObject();
    if (appVersion) {
        writer.key(appVersionKey);
        writer.value(*appVersion);
    }
    if (exportedAt) {
        writer.key(exportedAtKey);
        writer.value(internetDateTimeString(*exportedAt));
    }
    if (formatVersion) {
        writer.key(formatVersionKey);
        writer.value(*formatVersion);
    }
    // Written even for an empty list, because decodeObject refuses an object without this key.
    writer.key(groupsKey);
    writer.beginArray();
    for (const AppGroup& group : groups) {
        group.write(writer, AppGroup::KeyOrder::sorted);
    }
    writer.endArray();
    if (preferences) {
        writer.key(preferencesKey);
        writePreferences(writer, *preferences);
    }
    if (shortcuts) {
        writer.key(shortcutsKey);
        writeShortcuts(writer, *shortcuts);
    }
    writer.endObject();
    QByteArray bytes = writer.take();
    bytes.append('\n');
    return bytes;
}

// Accepts two forms, the backup object and a plain list of groups. The list form gets a version,
// date and app version filled in but no shortcuts or preferences, so replacing with it clears the
// shortcuts and leaves the preferences alone.
std::optional<GroupsBackup> GroupsBackup::decode(QByteArrayView bytes) {
    std::optional<GroupsBackup> backup = decodeObject(bytes);
    if (!backup) {
        std::optional<QList<AppGroup>> groups = AppGroup::decodeList(bytes.toByteArray());
        if (!groups) {
            return std::nullopt;
        }
        backup.emplace();
        backup->formatVersion = 1;
        backup->exportedAt = QDateTime::currentDateTimeUtc();
        backup->appVersion = currentAppVersion();
        backup->groups = std::move(*groups);
    }
    // apply relies on unique ids: its merge checks against the store's groups and not against
    // those it has just collected, so a repeated new group would be added twice.
    backup->groups = uniqueByID(std::move(backup->groups));
    // The Most Used page's own identifier never names a stored group.
    backup->groups.removeIf([](const AppGroup& group) { return group.id == AppGroup::mostUsedID; });
    return backup;
}

// The first group with an id wins, so A, B, A becomes A, B. The predicate remembers what it has
// seen and therefore depends on being called from front to back.
QList<AppGroup> GroupsBackup::uniqueByID(QList<AppGroup> groups) {
    QSet<QUuid> seen;
    groups.removeIf([&](const AppGroup& group) {
        if (seen.contains(group.id)) {
            return true;
        }
        seen.insert(group.id);
        return false;
    });
    return groups;
}

// Keeps shortcuts whose key reads as 1 to 9 and whose group is allowed; "0" and "12" are dropped,
// as is an id outside allowedIDs. An absent list gives an empty table. Two digits for the same
// group both pass here.
ConfigManager::Shortcuts GroupsBackup::validShortcuts(
    const std::optional<QList<Shortcut>>& shortcuts, const QSet<QUuid>& allowedIDs) {
    ConfigManager::Shortcuts valid;
    if (!shortcuts) {
        return valid;
    }
    for (const auto& [key, id] : *shortcuts) {
        const std::optional<std::int64_t> digit = platform::parseDecimalInteger(key);
        // Of two keys that read as one digit ("3" and "+3"), the first in the file counts.
        if (!digit || *digit < 1 || *digit > 9 || !allowedIDs.contains(id) ||
            valid.contains(*digit)) {
            continue;
        }
        valid.insert(*digit, id);
    }
    return valid;
}

// Handed to the main queue instead of being run inside apply.
void GroupsBackup::scheduleAgentRefresh() {
    platform::Dispatch::shared().mainAsync(
        [] { StandaloneService::shared().refreshStaleAgents(); });
}

std::optional<GroupsBackup::ImportMode> GroupsBackup::askImportMode(std::int64_t groupCount,
                                                                    QWidget* parent) {
    Alert alert;
    alert.style = Alert::Style::Warning;
    alert.message = importQuestion(groupCount);
    alert.informativeText = QStringLiteral(
        "Replace swaps out all current groups, keyboard shortcuts, and popup/theme preferences "
        "for the backup's. Merge keeps your current setup and only adds groups you don't already "
        "have.");
    alert.buttons = {QStringLiteral("Replace All"), QStringLiteral("Merge"),
                     QStringLiteral("Cancel")};
    alert.cancelButton = 2;
    alert.parent = parent;
    // The cases are positions in alert.buttons, so the button order, cancelButton and this switch
    // must change together. Cancel, like other results, gives nothing, and importFile then stops
    // before apply.
    switch (Alerts::shared().run(alert)) {
        case 0:
            return ImportMode::replace;
        case 1:
            return ImportMode::merge;
        default:
            return std::nullopt;
    }
}

// Returns how many groups came in and whether the current ones were replaced. Replacing counts the
// whole backup, merging just the groups that were new.
std::pair<std::int64_t, bool> GroupsBackup::apply(const GroupsBackup& backup, bool merging) {
    ConfigManager& store = ConfigManager::shared();
    StandaloneService& standalone = StandaloneService::shared();

    if (!merging) {
        // Serves twice: to find the standalone groups that are about to disappear, and as the
        // allowed ids for the backup's shortcuts.
        QSet<QUuid> kept;
        for (const AppGroup& group : backup.groups) {
            kept.insert(group.id);
        }
        // A copy: clearing a flag changes the store's list.
        const QList<AppGroup> before = store.groups();
        for (const AppGroup& group : before) {
            // A group whose id is also in the backup keeps its agent. For the others the cleanup
            // has to run while the store still holds them, before setGroups drops them; the agent
            // is stopped before its bundle is removed.
            if (group.isStandalone && !kept.contains(group.id)) {
                standalone.forceTerminateAgent(group);
                standalone.removeAgentBundle(group);
                standalone.setStandalone(group, false);
            }
        }
        store.setGroups(backup.groups);
        // Set after the groups, so the new table refers to groups the store has already been
        // given. A backup without shortcuts yields an empty table, which clears the current ones.
        store.setGroupShortcuts(validShortcuts(backup.shortcuts, kept));
        store.saveShortcuts();
        if (backup.preferences) {
            backup.preferences->writeToDefaults();
        }
        scheduleAgentRefresh();
        return {backup.groups.size(), true};
    }

    // Merging goes by id alone: a group already present keeps its current name, icon and
    // applications, even where the backup's differ.
    QSet<QUuid> present;
    for (const AppGroup& group : store.groups()) {
        present.insert(group.id);
    }
    QList<AppGroup> added;
    for (const AppGroup& group : backup.groups) {
        if (!present.contains(group.id)) {
            added.append(group);
        }
    }
    // Leaves before the shortcuts are looked at, so a backup with no new group changes nothing at
    // all.
    if (added.isEmpty()) {
        return {0, false};
    }
    // The new groups go after the current ones, whose order is kept.
    QList<AppGroup> groups = store.groups();
    groups.append(added);
    store.setGroups(groups);

    QSet<QUuid> allowed;
    // Read back from the store, so a shortcut can name just a group it holds. Older groups count
    // too: a backup shortcut may go to a group that was already here.
    for (const AppGroup& group : store.groups()) {
        allowed.insert(group.id);
    }
    const ConfigManager::Shortcuts offered = validShortcuts(backup.shortcuts, allowed);
    for (auto it = offered.cbegin(); it != offered.cend(); ++it) {
        // Fetched anew in each round, so that shortcuts added a moment ago count as taken. With 1
        // for group A in place and 1 for B, 2 for A and 3 for B on offer, just 3 for B is added:
        // digit 1 is in use and A already has a shortcut.
        ConfigManager::Shortcuts table = store.groupShortcuts();
        if (table.contains(it.key()) || table.values().contains(it.value())) {
            continue;
        }
        table.insert(it.key(), it.value());
        store.setGroupShortcuts(std::move(table));
        store.saveShortcuts();
    }
    scheduleAgentRefresh();
    return {added.size(), false};
}

std::optional<std::pair<QString, bool>> GroupsBackup::exportWithSavePanel(QWidget* parent) {
    const std::optional<QString> path = FileDialogs::shared().saveFile(
        parent, QStringLiteral("Export Pellora Backup"), defaultFileName(QDate::currentDate()));
    // Nothing, as opposed to a text with an error flag, means that no file was chosen.
    if (!path) {
        return std::nullopt;
    }
    // Taken after the dialog returns, so the file holds the state at that moment and not the one
    // when the dialog opened.
    const QByteArray data = makeCurrentBackupData();
    QString error;
    // 0600 lets the owner read and write the file and gives other users no access.
    if (!platform::AtomicFile::write(*path, data, 0600, &error)) {
        return std::pair(QStringLiteral("Export failed: ") + error, true);
    }
    return std::pair(
        exportedText(ConfigManager::shared().groups().size(), QFileInfo(*path).fileName()), false);
}

std::optional<GroupsBackup::ImportOutcome> GroupsBackup::importWithOpenPanel(QWidget* parent) {
    const std::optional<QString> path =
        FileDialogs::shared().openFile(parent, QStringLiteral("Import Pellora Backup"));
    if (!path) {
        return std::nullopt;
    }
    return importFile(*path, parent);
}

std::optional<GroupsBackup::ImportOutcome> GroupsBackup::importFile(const QString& path,
                                                                    QWidget* parent) {
    // A pipe or a device must not block, nor a huge file be read whole.
    const platform::DataFile::Contents contents =
        platform::DataFile::read(path, maximumFileSize, platform::DataFile::Links::Followed);
    if (contents.status != platform::DataFile::Status::Read) {
        return failure("Couldn't read the file.");
    }
    const std::optional<GroupsBackup> backup = decode(contents.bytes);
    if (!backup) {
        return failure("This doesn't look like a Pellora backup.");
    }
    // Tested after decode has removed the Most Used identifier, so a file with that group alone
    // ends here too. Without this stop, Replace All would empty the store.
    if (backup->groups.isEmpty()) {
        return failure("The file contains no groups.");
    }
    // The question counts the groups in the backup, not the new ones. With 5 in the file and 3
    // already present, it asks about 5, and a merge then reports 2.
    const std::optional<ImportMode> mode = askImportMode(backup->groups.size(), parent);
    if (!mode) {
        return std::nullopt;
    }
    const auto [count, replaced] = apply(*backup, *mode == ImportMode::merge);
    ImportOutcome outcome;
    outcome.count = count;
    outcome.replaced = replaced;
    return outcome;
}

}  // namespace pellora

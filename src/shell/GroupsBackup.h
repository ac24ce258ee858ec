#pragma once

#include "store/AppGroup.h"
#include "store/ConfigManager.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <utility>

class QWidget;

namespace pellora {

// The whole setup as one JSON file, and its export and import: the groups, the digit shortcuts,
// and the theme and popup preferences. An import replaces the setup or adds the groups that are
// new, as the user chooses. A bare array of groups, as the groups file holds them, is read as a
// backup too.
struct GroupsBackup {
    struct Preferences {
        std::optional<QString> panelTheme;
        std::optional<bool> glassyStyle;
        std::optional<std::int64_t> popupColumns;
        std::optional<std::int64_t> popupMaxRows;
        std::optional<bool> popupShowsTitles;
        std::optional<QString> popupAnchor;

        bool operator==(const Preferences&) const = default;

        // The values the shared suite holds of each field's type, registered ones included.
        static Preferences fromDefaults();
        // Stores every present field in the shared suite, as it is.
        void writeToDefaults() const;
    };

    // A digit's binding as the file gives it: the key is the digit as text.
    using Shortcut = std::pair<QString, QUuid>;

    struct ImportOutcome {
        bool failed = false;
        QString message;  // when failed
        std::int64_t count = 0;
        bool replaced = false;
    };

    enum class ImportMode { replace, merge };

    std::optional<std::int64_t> formatVersion;
    std::optional<QDateTime> exportedAt;
    std::optional<QString> appVersion;
    QList<AppGroup> groups;
    // In the file's order.
    std::optional<QList<Shortcut>> shortcuts;
    std::optional<Preferences> preferences;

    bool operator==(const GroupsBackup&) const = default;

    static inline constexpr qint64 maximumFileSize = 16 * 1024 * 1024;

    // Asks where to save, then writes the current setup there: the status line and whether it
    // tells of a failure; nothing when the user cancels.
    static std::optional<std::pair<QString, bool>> exportWithSavePanel(QWidget* parent = nullptr);
    // Asks for a file, then imports it; nothing when the user cancels.
    static std::optional<ImportOutcome> importWithOpenPanel(QWidget* parent = nullptr);
    // The import of a chosen file.
    static std::optional<ImportOutcome> importFile(const QString& path, QWidget* parent = nullptr);

    // The current setup, taken at `now`.
    static GroupsBackup current(const QDateTime& now);
    static QByteArray makeCurrentBackupData();
    // Pretty JSON, every object's keys sorted.
    QByteArray encode() const;
    static QString defaultFileName(const QDate& today);
    static std::optional<QString> currentAppVersion();

    static std::optional<GroupsBackup> decode(QByteArrayView bytes);
    static QList<AppGroup> uniqueByID(QList<AppGroup> groups);
    static std::optional<ImportMode> askImportMode(std::int64_t groupCount,
                                                   QWidget* parent = nullptr);
    // (groups imported, whether the setup was replaced).
    static std::pair<std::int64_t, bool> apply(const GroupsBackup& backup, bool merging);
    static ConfigManager::Shortcuts validShortcuts(const std::optional<QList<Shortcut>>& shortcuts,
                                                   const QSet<QUuid>& allowedIDs);
    // Later on the main queue, builds the standalone copies that are missing or out of date.
    static void scheduleAgentRefresh();

    // "Exported 3 groups to Backup.json."
    static QString exportedText(qsizetype count, const QString& fileName);
    // "Import 1 group?"
    static QString importQuestion(std::int64_t count);
};

}  // namespace pellora

#pragma once

#include "settings/DraftAppearance.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace pellora {

class ConfigManager;
class StandaloneService;

namespace platform {
class ApplicationReader;
class DistributedNotificationCenter;
}  // namespace platform

// The group editor without its window: one group's draft, edited by the identity header and
// the application list and written to the store in one step by applyDraft().
//
// The editor holds its group's identifier and looks the group up at each use: when the group
// is no longer stored the editor is out of range (no header, Apply does nothing), never
// another group. While the draft is as the group was when the draft was made or last applied,
// it follows changes of the stored group made elsewhere; after an edit the draft wins, and
// Apply writes it over them. Main thread only.
class AppListViewModel : public QObject {
    Q_OBJECT
public:
    AppListViewModel(const QUuid& groupId, ConfigManager& store,
                     const platform::ApplicationReader& reader, StandaloneService& standalone,
                     platform::DistributedNotificationCenter& notices, QObject* parent = nullptr);
    // On the shared services.
    explicit AppListViewModel(const QUuid& groupId, QObject* parent = nullptr);

    // The notice after Apply of a standalone group whose copy runs, and whose copy does not.
    static QString repaintedNotice();
    static QString refreshedNotice();

    const QUuid& groupId() const { return groupId_; }
    // Hands the editor another group: the draft is made afresh; the same group changes nothing.
    void setGroupId(const QUuid& groupId);

    // The group's position in the store now; nothing when it is not stored.
    std::optional<qsizetype> groupIndex() const;
    bool isInRange() const { return groupIndex().has_value(); }

    const DraftAppearance& draft() const { return draft_; }
    // The controls' write; any change clears the notice.
    void setDraft(const DraftAppearance& draft);

    // The stored group with the draft's fields; nothing out of range.
    std::optional<AppGroup> previewGroup() const;
    // The draft differs from the stored group; false out of range.
    bool hasChanges() const;
    // The stored group's flag; false out of range.
    bool isStandalone() const;
    const std::optional<QString>& appliedNotice() const { return appliedNotice_; }

    bool isDropTargeted() const { return isDropTargeted_; }
    void setDropTargeted(bool targeted);

    // The draft's name, as typed.
    QString title() const { return draft_.name; }
    // "1 app", "2 apps": the draft's count.
    QString subtitle() const;

    // The stored group's draft, or the empty one out of range; clears the notice.
    void resetDraft();
    // Removes every item with the item's identifier.
    void removeApp(const AppItem& item);
    // The list's move: `destination` counts positions before the move.
    void moveApps(const QList<qsizetype>& offsets, qsizetype destination);
    // Appends the applications at `urls` the draft does not hold yet, each identifier once,
    // in order. A batch with nothing new changes nothing.
    void addApps(const QList<QUrl>& urls);
    // Writes the draft into the stored group (one assignment of the store) and brings a
    // standalone copy's tile up to date: a running copy is told to repaint, else its icon is
    // refreshed. Out of range: nothing.
    void applyDraft();

Q_SIGNALS:
    // The draft, the notice, the drop highlight or the stored group changed.
    void changed();

private:
    const AppGroup* storedGroup() const;
    void storeChanged();
    // Sets the draft; a change clears the notice. Emits nothing.
    bool replaceDraft(const DraftAppearance& draft);
    void setNotice(std::optional<QString> notice);

    ConfigManager& store_;
    const platform::ApplicationReader& reader_;
    StandaloneService& standalone_;
    platform::DistributedNotificationCenter& notices_;

    QUuid groupId_;
    DraftAppearance draft_;
    // The stored group's fields when the draft was made or last applied.
    DraftAppearance base_;
    std::optional<QString> appliedNotice_;
    bool isDropTargeted_ = false;
};

}  // namespace pellora

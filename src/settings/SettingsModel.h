#pragma once

#include "settings/SettingsSidebarItem.h"
#include "store/AppGroup.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace pellora {

class ConfigManager;
class GroupSuggestionService;

namespace platform {
class Dispatch;
}

// The settings window without its widgets: which sidebar row is chosen, what the detail shows
// for it, and the changes the sidebar makes to the group list. Every change of the list is one
// assignment to the store. Main thread only.
class SettingsModel : public QObject {
    Q_OBJECT
public:
    // One preference link of the sidebar.
    struct Link {
        SettingsSidebarItem::Kind kind;
        QString title;
        QString symbol;
    };

    SettingsModel(ConfigManager& store, GroupSuggestionService& suggestions,
                  platform::Dispatch& dispatch, QObject* parent = nullptr);
    // On the shared services.
    explicit SettingsModel(QObject* parent = nullptr);

    // The six links, in sidebar order.
    static const QList<Link>& links();
    static QString paneTitle(SettingsSidebarItem::Kind kind);
    // The sidebar's own title, shown while nothing is chosen.
    static QString sidebarTitle() { return QStringLiteral("Groups"); }
    // "0 apps", "1 app", "2 apps".
    static QString appCountText(qsizetype count);

    const std::optional<SettingsSidebarItem>& sidebarItem() const { return sidebarItem_; }
    void setSidebarItem(const std::optional<SettingsSidebarItem>& item);
    bool isSelected(const SettingsSidebarItem& item) const { return sidebarItem_ == item; }

    bool showAddGroup() const { return showAddGroup_; }
    void setShowAddGroup(bool show) { showAddGroup_ = show; }
    const std::optional<QUuid>& pendingNewGroupID() const { return pendingNewGroupID_; }

    const QList<AppGroup>& groups() const;
    // The chosen group's row, when a group that is still stored is chosen.
    std::optional<qsizetype> selectedGroupOffset() const;

    // What the detail shows: the chosen pane, or the chosen group while it is stored (looked up
    // by identifier, never by position), else nothing.
    std::optional<SettingsSidebarItem> detail() const;
    // The detail's title: the pane's, the group's name, or the sidebar's while it is empty.
    QString detailTitle() const;
    // The group's application count under its name; empty for a pane.
    QString detailSubtitle() const;

    bool showsSuggestions() const;
    bool showsError() const;

    // The list's delete: a chosen group among them gives way to the first group left, or none.
    void deleteGroups(const QList<qsizetype>& offsets);
    // The list's move: `destination` counts rows before the move. The choice stays.
    void moveGroups(const QList<qsizetype>& offsets, qsizetype destination);
    // The new-group sheet's add: last in the list, no digit; chosen once the sheet has closed.
    void addGroup(const AppGroup& group);
    // The sheet closed: the group it added is chosen on the next turn.
    void selectPendingGroup();
    // A group row's menu, by the row's identifier; a group no longer stored is left alone.
    void togglePin(const QUuid& id);
    // Leaves the choice as it is, even when it was this group.
    void deleteGroup(const QUuid& id);

Q_SIGNALS:
    void sidebarItemChanged();

private:
    std::optional<qsizetype> offsetOf(const QUuid& id) const;
    const AppGroup* storedGroup(const QUuid& id) const;

    ConfigManager& store_;
    GroupSuggestionService& suggestions_;
    platform::Dispatch& dispatch_;
    std::optional<SettingsSidebarItem> sidebarItem_;
    bool showAddGroup_ = false;
    std::optional<QUuid> pendingNewGroupID_;
};

}  // namespace pellora

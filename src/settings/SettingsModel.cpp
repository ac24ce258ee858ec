/*
 * Keeps the chosen sidebar item and the state of the new-group sheet, while the group list itself
 * stays in the store. Each edit copies the list, changes the copy and hands it back whole. The
 * choice is held by group identifier and looked up again when needed, so moving rows cannot
 * redirect it and a deleted group simply stops being found. Adding takes two calls in order:
 * addGroup() remembers the identifier, and selectPendingGroup() chooses it after the sheet has
 * closed.
 */
#include "settings/SettingsModel.h"

#include "platform/Dispatch.h"
#include "settings/GroupSuggestionService.h"
#include "settings/MoveOffsets.h"
#include "store/ConfigManager.h"

#include <QSet>

#include <algorithm>

namespace pellora {

// The three services are held by reference and must outlive the model.
SettingsModel::SettingsModel(ConfigManager& store, GroupSuggestionService& suggestions,
                             platform::Dispatch& dispatch, QObject* parent)
    : QObject(parent), store_(store), suggestions_(suggestions), dispatch_(dispatch) {}

SettingsModel::SettingsModel(QObject* parent)
    : SettingsModel(ConfigManager::shared(), GroupSuggestionService::shared(),
                    platform::Dispatch::shared(), parent) {}

const QList<SettingsModel::Link>& SettingsModel::links() {
    using Kind = SettingsSidebarItem::Kind;
    static const QList<Link> table{
        {Kind::theme, QStringLiteral("Theme"), QStringLiteral("paintbrush")},
        {Kind::popup, QStringLiteral("Popup"), QStringLiteral("macwindow")},
        {Kind::shortcuts, QStringLiteral("Keyboard Shortcuts"), QStringLiteral("keyboard")},
        {Kind::siri, QStringLiteral("Siri"), QStringLiteral("mic")},
        {Kind::updates, QStringLiteral("Updates"), QStringLiteral("arrow.down.circle")},
        {Kind::backup, QStringLiteral("Backup"), QStringLiteral("externaldrive")},
    };
    return table;
}

// A kind without a link, such as `group`, gets an empty title.
QString SettingsModel::paneTitle(SettingsSidebarItem::Kind kind) {
    for (const Link& link : links()) {
        if (link.kind == kind) {
            return link.title;
        }
    }
    return {};
}

QString SettingsModel::appCountText(qsizetype count) {
    return count == 1 ? QStringLiteral("1 app") : QStringLiteral("%1 apps").arg(count);
}

// Choosing the same item again emits nothing. The field is set before the signal, so a slot that
// asks for the choice sees the new one.
void SettingsModel::setSidebarItem(const std::optional<SettingsSidebarItem>& item) {
    if (sidebarItem_ == item) {
        return;
    }
    sidebarItem_ = item;
    Q_EMIT sidebarItemChanged();
}

const QList<AppGroup>& SettingsModel::groups() const {
    return store_.groups();
}

// The offset holds only until the list next changes, so callers use it at once.
std::optional<qsizetype> SettingsModel::offsetOf(const QUuid& id) const {
    const QList<AppGroup>& groups = store_.groups();
    const auto found = std::find_if(groups.begin(), groups.end(),
                                    [&id](const AppGroup& group) { return group.id == id; });
    if (found == groups.end()) {
        return std::nullopt;
    }
    return found - groups.begin();
}

// Points into the store's own list: do not keep it across a setGroups() call.
const AppGroup* SettingsModel::storedGroup(const QUuid& id) const {
    const std::optional<qsizetype> offset = offsetOf(id);
    return offset ? &store_.groups()[*offset] : nullptr;
}

std::optional<qsizetype> SettingsModel::selectedGroupOffset() const {
    if (!sidebarItem_ || !sidebarItem_->isGroup()) {
        return std::nullopt;
    }
    return offsetOf(sidebarItem_->groupId);
}

// sidebarItem_ may still name a deleted group; that counts as nothing to show.
std::optional<SettingsSidebarItem> SettingsModel::detail() const {
    if (!sidebarItem_ || (sidebarItem_->isGroup() && !storedGroup(sidebarItem_->groupId))) {
        return std::nullopt;
    }
    return sidebarItem_;
}

QString SettingsModel::detailTitle() const {
    const std::optional<SettingsSidebarItem> shown = detail();
    if (!shown) {
        return sidebarTitle();
    }
    if (shown->isGroup()) {
        // Cannot be null here, because detail() returns a group only when it is stored.
        return storedGroup(shown->groupId)->name;
    }
    return paneTitle(shown->kind);
}

QString SettingsModel::detailSubtitle() const {
    const std::optional<SettingsSidebarItem> shown = detail();
    if (!shown || !shown->isGroup()) {
        return {};
    }
    return appCountText(storedGroup(shown->groupId)->apps.size());
}

bool SettingsModel::showsSuggestions() const {
    return !suggestions_.suggestions().isEmpty();
}

bool SettingsModel::showsError() const {
    return suggestions_.errorMessage().has_value();
}

// Offsets are rows of the list before the delete. Going through the rows rather than the offsets
// makes duplicates and out-of-range values harmless. With A, B, C and offsets 0 and 2, B is kept;
// if C was chosen, B becomes the choice.
void SettingsModel::deleteGroups(const QList<qsizetype>& offsets) {
    QList<AppGroup> groups = store_.groups();
    QSet<QUuid> removed;
    QList<AppGroup> kept;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (offsets.contains(i)) {
            removed.insert(groups[i].id);
        } else {
            kept.append(groups[i]);
        }
    }
    if (removed.isEmpty()) {
        return;
    }
    // The shorter list is stored before the choice moves, so a slot of sidebarItemChanged() looks
    // at the new list.
    store_.setGroups(kept);
    if (sidebarItem_ && sidebarItem_->isGroup() && removed.contains(sidebarItem_->groupId)) {
        setSidebarItem(kept.isEmpty() ? std::nullopt
                                      : std::optional(SettingsSidebarItem::group(kept.front().id)));
    }
}

void SettingsModel::moveGroups(const QList<qsizetype>& offsets, qsizetype destination) {
    QList<AppGroup> groups = store_.groups();
    moveOffsets(groups, offsets, destination);
    store_.setGroups(std::move(groups));
}

void SettingsModel::addGroup(const AppGroup& group) {
    QList<AppGroup> groups = store_.groups();
    groups.append(group);
    store_.setGroups(std::move(groups));
    // A second add before the sheet closes would replace this identifier, and only the later group
    // would be chosen.
    pendingNewGroupID_ = group.id;
}

void SettingsModel::selectPendingGroup() {
    // Cleared first, as the sheet may also have closed without adding a group.
    showAddGroup_ = false;
    if (!pendingNewGroupID_) {
        return;
    }
    // Copied out because the member is emptied before the queued call runs; emptying it keeps a
    // second close from choosing the group again.
    const QUuid id = *pendingNewGroupID_;
    pendingNewGroupID_.reset();
    dispatch_.mainAsync([this, id] { setSidebarItem(SettingsSidebarItem::group(id)); }, this);
}

void SettingsModel::togglePin(const QUuid& id) {
    const std::optional<qsizetype> offset = offsetOf(id);
    if (!offset) {
        return;
    }
    QList<AppGroup> groups = store_.groups();
    groups[*offset].isPinned = !groups[*offset].isPinned;
    store_.setGroups(std::move(groups));
}

// Unlike deleteGroups(), this emits no sidebarItemChanged(). If the group was chosen, detail()
// becomes empty and detailTitle() falls back to "Groups".
void SettingsModel::deleteGroup(const QUuid& id) {
    const std::optional<qsizetype> offset = offsetOf(id);
    if (!offset) {
        return;
    }
    QList<AppGroup> groups = store_.groups();
    groups.removeAt(*offset);
    store_.setGroups(std::move(groups));
}

}  // namespace pellora

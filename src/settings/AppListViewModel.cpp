/*
 * Holds an editable draft of one stored group and writes it back on demand. Three states are
 * compared throughout: the group in the store, base_ as the draft's last known origin, and draft_
 * itself. Editing methods change a copy and pass it to setDraft(), which signals only a real
 * difference. The store's signal runs storeChanged(), which decides whether the draft follows.
 * applyDraft() goes through the same signal, then brings a standalone copy's tile up to date and
 * leaves a notice.
 */
#include "settings/AppListViewModel.h"

#include "platform/ApplicationReader.h"
#include "platform/DistributedNotificationCenter.h"
#include "settings/MoveOffsets.h"
#include "shell/StandaloneService.h"
#include "store/ConfigManager.h"
#include "store/Notifications.h"
#include "store/ReadApps.h"
#include "store/UuidText.h"

namespace pellora {

AppListViewModel::AppListViewModel(const QUuid& groupId, ConfigManager& store,
                                   const platform::ApplicationReader& reader,
                                   StandaloneService& standalone,
                                   platform::DistributedNotificationCenter& notices,
                                   QObject* parent)
    : QObject(parent),
      store_(store),
      reader_(reader),
      standalone_(standalone),
      notices_(notices),
      groupId_(groupId) {
    if (const AppGroup* group = storedGroup()) {
        draft_ = DraftAppearance(*group);
    }
    // Equal base and draft mean unedited; storeChanged() relies on this.
    base_ = draft_;
    connect(&store_, &ConfigManager::groupsChanged, this, &AppListViewModel::storeChanged);
}

AppListViewModel::AppListViewModel(const QUuid& groupId, QObject* parent)
    : AppListViewModel(groupId, ConfigManager::shared(), platform::ApplicationReader::shared(),
                       StandaloneService::shared(),
                       platform::DistributedNotificationCenter::shared(), parent) {}

QString AppListViewModel::repaintedNotice() {
    return QStringLiteral("Applied — the Dock tile has been updated.");
}

QString AppListViewModel::refreshedNotice() {
    return QStringLiteral(
        "Applied. You'll see the new tile when you open this group.\n"
        "A pinned tile may keep its old look until then\n"
        "(or until the next login).");
}

void AppListViewModel::setGroupId(const QUuid& groupId) {
    if (groupId == groupId_) {
        return;
    }
    groupId_ = groupId;
    resetDraft();
}

// The pointer leads into the store's own list, so it is looked up for each use and not kept across
// a change of the store.
const AppGroup* AppListViewModel::storedGroup() const {
    for (const AppGroup& group : store_.groups()) {
        if (group.id == groupId_) {
            return &group;
        }
    }
    return nullptr;
}

std::optional<qsizetype> AppListViewModel::groupIndex() const {
    const QList<AppGroup>& groups = store_.groups();
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (groups[i].id == groupId_) {
            return i;
        }
    }
    return std::nullopt;
}

void AppListViewModel::setDraft(const DraftAppearance& draft) {
    if (replaceDraft(draft)) {
        Q_EMIT changed();
    }
}

// Kept apart from the signal so that storeChanged(), which signals in any case, does not do so
// twice.
bool AppListViewModel::replaceDraft(const DraftAppearance& draft) {
    if (draft == draft_) {
        return false;
    }
    draft_ = draft;
    appliedNotice_.reset();
    return true;
}

void AppListViewModel::setNotice(std::optional<QString> notice) {
    appliedNotice_ = std::move(notice);
    Q_EMIT changed();
}

std::optional<AppGroup> AppListViewModel::previewGroup() const {
    const AppGroup* group = storedGroup();
    if (!group) {
        return std::nullopt;
    }
    return draft_.appliedTo(*group);
}

// Compares with the group as stored now and not with base_, so an edit undone by hand counts as no
// change, while a change made elsewhere under an edited draft counts as one.
bool AppListViewModel::hasChanges() const {
    const AppGroup* group = storedGroup();
    return group && DraftAppearance(*group) != draft_;
}

bool AppListViewModel::isStandalone() const {
    const AppGroup* group = storedGroup();
    return group && group->isStandalone;
}

void AppListViewModel::setDropTargeted(bool targeted) {
    if (targeted == isDropTargeted_) {
        return;
    }
    isDropTargeted_ = targeted;
    Q_EMIT changed();
}

QString AppListViewModel::subtitle() const {
    const qsizetype count = draft_.apps.size();
    return QStringLiteral("%1 app%2").arg(count).arg(count == 1 ? "" : "s");
}

// Signals even if the new draft equals the old one, since the identifier, and with it the stored
// group, may have changed.
void AppListViewModel::resetDraft() {
    const AppGroup* group = storedGroup();
    draft_ = group ? DraftAppearance(*group) : DraftAppearance();
    base_ = draft_;
    appliedNotice_.reset();
    Q_EMIT changed();
}

// Only the identifier is compared, so an item whose name differs from the draft's still matches.
void AppListViewModel::removeApp(const AppItem& item) {
    DraftAppearance draft = draft_;
    draft.apps.removeIf([&](const AppItem& app) { return app.bundleID == item.bundleID; });
    setDraft(draft);
}

// Works on a copy, so setDraft() can tell a real move from one that leaves the order as it was;
// the latter keeps the notice and signals nothing.
void AppListViewModel::moveApps(const QList<qsizetype>& offsets, qsizetype destination) {
    DraftAppearance draft = draft_;
    moveOffsets(draft.apps, offsets, destination);
    setDraft(draft);
}

void AppListViewModel::addApps(const QList<QUrl>& urls) {
    const QList<AppItem> items = readApps(reader_, urls, draft_.apps);
    if (items.isEmpty()) {
        return;
    }
    DraftAppearance draft = draft_;
    draft.apps.append(items);
    setDraft(draft);
}

// Say base and draft are both named "Work" and the store changes to "Office": the draft follows.
// Had the user typed "Play", the draft would match neither and stay, and base_ would remain
// "Work". Once the store holds "Play" too, base_ becomes "Play" and the draft follows again. A
// group that has gone leaves the draft as it is.
void AppListViewModel::storeChanged() {
    if (const AppGroup* group = storedGroup()) {
        const DraftAppearance stored(*group);
        // An unedited draft follows its group; an edited one stays as the user left it. A
        // draft the store has caught up with (its own Apply among others) is unedited again.
        if (stored != base_ && (draft_ == base_ || draft_ == stored)) {
            base_ = stored;
            replaceDraft(stored);
        }
    }
    // Signalled even when the draft stays, because the preview, hasChanges() and the range depend
    // on the store as well.
    Q_EMIT changed();
}

void AppListViewModel::applyDraft() {
    const std::optional<qsizetype> index = groupIndex();
    if (!index) {
        return;
    }
    // The change is made in a copy of the whole list and handed over once, so the store's
    // listeners do not see a half-written state.
    QList<AppGroup> groups = store_.groups();
    // Kept as a separate value because the list is moved into the store below, while the tile
    // still needs the group.
    const AppGroup applied = draft_.appliedTo(groups[*index]);
    groups[*index] = applied;
    // The store's signal makes the applied draft the new base.
    store_.setGroups(std::move(groups));
    if (!applied.isStandalone) {
        return;
    }
    bool running = standalone_.isAgentRunning(applied);
    if (running) {
        // Tested again right before the post: a copy that quit meanwhile would never repaint,
        // so its icon is refreshed instead.
        running = standalone_.isAgentRunning(applied);
    }
    if (running) {
        notices_.post(repaintTileNotification, uuidString(applied.id));
        setNotice(repaintedNotice());
    } else {
        standalone_.refreshIcon(applied);
        setNotice(refreshedNotice());
    }
}

}  // namespace pellora

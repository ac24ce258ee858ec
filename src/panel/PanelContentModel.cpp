/*
 * Keeps the sidebar's selection in line with the group store and the popup settings, and posts the
 * panel size that the selection calls for. Store signals, settings changes and two notices arrive
 * through the constructor's connections, while choices made by selecting meet in setSelection(),
 * which stores the selection, announces it and posts the size. Repairs write the selection
 * directly, announce it as not animated and leave the posting to their callers. The panel order is
 * worked out afresh from the store at each call, so no cached list has to be kept up to date.
 */
#include "panel/PanelContentModel.h"

#include "panel/ReorderPayload.h"
#include "platform/Dispatch.h"
#include "store/ConfigManager.h"
#include "store/Notifications.h"
#include "store/PopupSettings.h"

#include <QMetaType>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace pellora {

namespace {

// An integer of any width; text, truth values and fractions are not digits.
std::optional<std::int64_t> integerValue(const QVariant& value) {
    switch (value.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return value.toLongLong();
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const qulonglong unsignedValue = value.toULongLong();
            // A value past the signed maximum, such as 9223372036854775808, gives nothing instead
            // of wrapping to a negative digit.
            if (unsignedValue > qulonglong(std::numeric_limits<std::int64_t>::max())) {
                return std::nullopt;
            }
            return std::int64_t(unsignedValue);
        }
        default:
            return std::nullopt;
    }
}

// The pointer leads into the list passed in, so that list must outlive it. Callers keep the result
// of orderedGroups() in a local for this reason; a temporary would leave the pointer dangling.
const AppGroup* findGroup(const QList<AppGroup>& groups, const QUuid& id) {
    const auto found = std::find_if(groups.begin(), groups.end(),
                                    [&id](const AppGroup& group) { return group.id == id; });
    return found == groups.end() ? nullptr : &*found;
}

}  // namespace

PanelContentModel::PanelContentModel(ConfigManager& store, PopupSettings& popupSettings,
                                     platform::NotificationCenter& notifications,
                                     platform::Dispatch& dispatch, QObject* parent)
    : QObject(parent),
      store_(store),
      popupSettings_(popupSettings),
      notifications_(notifications),
      dispatch_(dispatch),
      showsMostUsed_(popupSettings.showsMostUsed()) {
    connect(&store_, &ConfigManager::groupsChanged, this,
            [this] { groupsDidChange(store_.groups()); });
    connect(&store_, &ConfigManager::groupShortcutsChanged, this, &PanelContentModel::rowsChanged);
    connect(&popupSettings_, &PopupSettings::changed, this,
            &PanelContentModel::popupSettingsChanged);
    // The handler captures this, and the token is what the destructor needs to take it out again.
    digitToken_ = notifications_.addObserver(
        selectGroupShortcutNotification, [this](const platform::Notification& notice) {
            if (const auto digit = integerValue(notice.userInfo.value(notificationKeys::digit))) {
                selectGroupByDigit(*digit);
            }
        });
    idToken_ = notifications_.addObserver(
        selectGroupByIDNotification, [this](const platform::Notification& notice) {
            const QVariant value = notice.userInfo.value(notificationKeys::id);
            // The type must match exactly: a string that spells a UUID would convert, but is
            // turned away here.
            if (value.metaType() != QMetaType::fromType<QUuid>()) {
                return;
            }
            const QUuid id = value.toUuid();
            const QList<AppGroup> ordered = orderedGroups();
            // An id that no group has is ignored, so the notice leaves the selection alone.
            if (findGroup(ordered, id)) {
                selectGroup(id);
            }
        });
}

PanelContentModel::~PanelContentModel() {
    // Both handlers hold this and must go before it does. The signal connections need no such
    // step, as Qt drops them with the QObject.
    notifications_.removeObserver(digitToken_);
    notifications_.removeObserver(idToken_);
}

void PanelContentModel::setSidebarExpanded(bool expanded) {
    if (expanded == sidebarExpanded_) {
        return;
    }
    sidebarExpanded_ = expanded;
    Q_EMIT sidebarExpandedChanged(expanded);
}

QList<AppGroup> PanelContentModel::orderedGroups() const {
    QList<AppGroup> ordered = store_.groups();
    // Works on a copy, so the store's order stays as it is. With B and D pinned, A B C D becomes B
    // D A C: a stable partition keeps the order within each part.
    std::stable_partition(ordered.begin(), ordered.end(),
                          [](const AppGroup& group) { return group.isPinned; });
    return ordered;
}

std::optional<AppGroup> PanelContentModel::selectedGroup() const {
    if (selection_.isMostUsed()) {
        return std::nullopt;
    }
    const QList<AppGroup> ordered = orderedGroups();
    if (const AppGroup* group = findGroup(ordered, selection_.groupID())) {
        return *group;
    }
    if (ordered.isEmpty()) {
        return std::nullopt;
    }
    // The selection names a group that is not in the list, so the first in panel order stands in
    // for it.
    return ordered.first();
}

QSizeF PanelContentModel::desiredPanelSize() const {
    return desiredPanelSize(selectedGroup(), popupSettings_);
}

QSizeF PanelContentModel::desiredPanelSize(const std::optional<AppGroup>& group,
                                           const PopupSettings& popupSettings) {
    if (!group) {
        return fallbackSize;
    }
    const PopupOptions options = popupSettings.effectiveOptions(&*group);
    // One more tile than applications: the add tile.
    const auto grid =
        PopupSettings::panelSize(std::int64_t(group->apps.size()) + 1, options.columns,
                                 options.maxRows, options.showsTitles);
    if (!grid) {
        return fallbackSize;
    }
    // The expanded sidebar and its hairline beside the grid; the grid's toolbar and its
    // hairline under it, which only a group with applications has.
    const qreal width = std::max<qreal>(380, grid->width() + sidebarWidth + 0.5);
    const qreal toolbar = group->apps.isEmpty() ? 0 : 46.5;
    const qreal height = std::max<qreal>(300, grid->height() + toolbar);
    return {width, height};
}

PanelContentModel::Page PanelContentModel::page() const {
    // With Most Used selected but switched off, the answer comes from shownGroup(): the first
    // group's grid, or the placeholder when there are no groups.
    if (selection_.isMostUsed() && popupSettings_.showsMostUsed()) {
        return Page::mostUsed;
    }
    return shownGroup() ? Page::grid : Page::placeholder;
}

std::optional<AppGroup> PanelContentModel::shownGroup() const {
    if (selection_.isMostUsed() && popupSettings_.showsMostUsed()) {
        return std::nullopt;
    }
    if (auto group = selectedGroup()) {
        return group;
    }
    // Reached when Most Used is selected but switched off and not yet repaired, or when there are
    // no groups. In the first case selectedGroup() names none, so the first in panel order is
    // shown.
    const QList<AppGroup> ordered = orderedGroups();
    if (ordered.isEmpty()) {
        return std::nullopt;
    }
    return ordered.first();
}

void PanelContentModel::postDesiredSize() {
    notifications_.post(panelDesiredSizeChangedNotification,
                        {{notificationKeys::size, QVariant::fromValue(desiredPanelSize())}});
}

void PanelContentModel::displayed() {
    // The repair comes first, so that the size posted is that of the repaired selection.
    repairMostUsed();
    postDesiredSize();
}

bool PanelContentModel::repairMostUsed() {
    if (popupSettings_.showsMostUsed() || !selection_.isMostUsed()) {
        return false;
    }
    const QList<AppGroup> ordered = orderedGroups();
    // With no group to move to, the selection stays on Most Used until groupsDidChange() tries
    // again.
    if (ordered.isEmpty()) {
        return false;
    }
    // Bypasses setSelection(), which would post the size itself; here each caller does that.
    selection_ = SidebarSelection::group(ordered.first().id);
    Q_EMIT selectionChanged(false);
    return true;
}

void PanelContentModel::ensureValidSelection() {
    if (repairMostUsed()) {
        postDesiredSize();
    }
}

void PanelContentModel::groupsDidChange(const QList<AppGroup>& groups) {
    // Only a group selection can go stale this way; one whose group is still there is kept, even
    // if the group has moved.
    if (selection_.isGroup() && !findGroup(groups, selection_.groupID())) {
        // The store's order, not the panel's: the first group, pinned or not.
        selection_ = groups.isEmpty() ? SidebarSelection::mostUsed()
                                      : SidebarSelection::group(groups.first().id);
        Q_EMIT selectionChanged(false);
    }
    // A selection left on a Most Used page that is switched off moves to a group as soon as
    // there is one again, however the groups came back.
    repairMostUsed();
    // Sent once the selection is settled, so that a listener asking for page() or shownGroup()
    // gets the repaired answer.
    Q_EMIT rowsChanged();
    postDesiredSize();
}

void PanelContentModel::popupSettingsWillChange() {
    // The size is worked out when the queued call runs, so it reflects the settings as they are
    // then.
    dispatch_.mainAsync([this] { postDesiredSize(); }, this);
}

void PanelContentModel::popupSettingsChanged() {
    // The changed signal does not say what changed, so the last seen value is compared. Only a
    // flip of this switch touches the rows and the selection; other changes just lead to a new
    // size.
    if (popupSettings_.showsMostUsed() != showsMostUsed_) {
        showsMostUsed_ = popupSettings_.showsMostUsed();
        Q_EMIT rowsChanged();
        ensureValidSelection();
    }
    popupSettingsWillChange();
}

bool PanelContentModel::setSelection(const SidebarSelection& selection, bool animated) {
    // Choosing what is already selected sends no signal and posts no size.
    if (selection == selection_) {
        return false;
    }
    // Nothing here checks that the group exists; for an unknown id, selectedGroup() falls back to
    // the first in panel order.
    selection_ = selection;
    Q_EMIT selectionChanged(animated);
    postDesiredSize();
    return true;
}

void PanelContentModel::selectMostUsed() {
    setSelection(SidebarSelection::mostUsed(), true);
}

void PanelContentModel::selectGroup(const QUuid& id) {
    setSelection(SidebarSelection::group(id), true);
}

void PanelContentModel::selectGroupAt(qsizetype index) {
    const QList<AppGroup> ordered = orderedGroups();
    if (index >= 0 && index < ordered.size()) {
        selectGroup(ordered.at(index).id);
    }
}

bool PanelContentModel::selectGroupByDigit(std::int64_t digit) {
    const QList<AppGroup> ordered = orderedGroups();
    const auto bound = store_.groupShortcuts().constFind(digit);
    // A binding wins over the position: with 3 bound to B, digit 3 selects B even if C is third. A
    // binding to a group no longer in the list is passed over, and the position counts.
    if (bound != store_.groupShortcuts().constEnd() && findGroup(ordered, *bound)) {
        selectGroup(*bound);
        return true;
    }
    // Positions start at 1, so digit 1 is index 0. Zero, negative numbers and digits past the last
    // group select nothing.
    if (digit >= 1 && digit <= ordered.size()) {
        selectGroupAt(qsizetype(digit - 1));
        return true;
    }
    return false;
}

void PanelContentModel::createGroup(const AppGroup& group) {
    // Added before it is selected, because selecting posts the size at once and the group's own
    // size can only be found once the store has it.
    store_.addGroup(group);
    selectGroup(group.id);
}

std::optional<int> PanelContentModel::shortcutDigit(const AppGroup& group) const {
    const ConfigManager::Shortcuts& shortcuts = store_.groupShortcuts();
    // If several digits are bound to the group, the lowest is shown.
    for (int digit = 1; digit <= 9; ++digit) {
        const auto bound = shortcuts.constFind(digit);
        if (bound != shortcuts.constEnd() && *bound == group.id) {
            return digit;
        }
    }
    const QList<AppGroup> ordered = orderedGroups();
    // Rows from the tenth on get no positional hint, as there is no single digit left for them.
    for (qsizetype index = 0; index < ordered.size() && index < 9; ++index) {
        if (ordered.at(index).id == group.id) {
            const int position = int(index) + 1;
            // A bound digit is not offered as a position: if 2 is bound to another group, the
            // second row shows no hint.
            if (shortcuts.contains(position)) {
                return std::nullopt;
            }
            return position;
        }
    }
    return std::nullopt;
}

bool PanelContentModel::handleDrop(const QStringList& urlTexts, const QUuid& onto) {
    // The app is moved out of the selected group, and Most Used names no such group.
    if (!selection_.isGroup()) {
        return false;
    }
    const std::optional<AppGroup> source = selectedGroup();
    const std::optional<QString> bundleID = ReorderPayload::read(urlTexts);
    // Refuses the drop when there is no source group or the URLs carry no usable bundle ID.
    if (!source || !bundleID || bundleID->isEmpty()) {
        return false;
    }
    store_.moveApp(*bundleID, source->id, onto);
    return true;
}

void PanelContentModel::setDropTarget(bool targeted, const QUuid& id) {
    if (targeted) {
        // Moving between rows may report the new row before the old one is left. With A as target,
        // true for B and then false for A leaves B set, because a row can only clear itself.
        if (dropTarget_ != id) {
            dropTarget_ = id;
            Q_EMIT dropTargetChanged();
        }
    } else if (dropTarget_ == id) {
        dropTarget_.reset();
        Q_EMIT dropTargetChanged();
    }
}

}  // namespace pellora

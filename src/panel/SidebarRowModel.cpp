/*
 * Supplies the sidebar rows with their texts, menu entries and delete alert, and carries out the
 * pin and delete actions on the store. It holds no state: each change reads the group list from
 * the store, edits a local copy and writes it back only if a group matched. Deleting on request
 * goes from confirmDelete through the alert to deleteGroup.
 */
#include "panel/SidebarRowModel.h"

#include "shell/KeyNames.h"
#include "store/ConfigManager.h"

namespace pellora {

QString SidebarRowModel::hintText(std::optional<int> digit) {
    // No digit, 0 and 10 all give an empty hint, which helpText takes as the cue to use the name.
    if (!digit || *digit < 1 || *digit > 9) {
        return {};
    }
    return KeyNames::adapt(QStringLiteral("\u2318%1").arg(*digit));
}

QString SidebarRowModel::helpText(const AppGroup& group, std::optional<int> digit) {
    const QString hint = hintText(digit);
    return hint.isEmpty() ? group.name : hint;
}

QList<SidebarMenuEntry> SidebarRowModel::menuEntries(bool pinned) {
    using Entry = SidebarMenuEntry;
    // Both labels carry the same action, since togglePin flips whatever the flag is.
    return {
        pinned ? Entry{Entry::Kind::action, QStringLiteral("Unpin"), QStringLiteral("pin.slash"),
                       false, Entry::Action::togglePin}
               : Entry{Entry::Kind::action, QStringLiteral("Pin"), QStringLiteral("pin"), false,
                       Entry::Action::togglePin},
        Entry{Entry::Kind::divider, {}, {}, false, Entry::Action::none},
        Entry{Entry::Kind::action, QStringLiteral("Delete Group"), QStringLiteral("trash"), true,
              Entry::Action::confirmDelete},
    };
}

Alert SidebarRowModel::deleteAlert(const AppGroup& group, QWidget* parent) {
    Alert alert;
    alert.style = Alert::Style::Warning;
    alert.message = QStringLiteral("Delete \u201C%1\u201D?").arg(group.name);
    alert.informativeText = QStringLiteral(
        "This removes the group and its app list. The apps themselves aren\u2019t affected.");
    alert.buttons = {QStringLiteral("Delete"), QStringLiteral("Cancel")};
    // An index into the buttons above: 1 is Cancel, and 0 is the Delete that confirmDelete tests
    // for. Reordering the buttons means changing both.
    alert.cancelButton = 1;
    alert.parent = parent;
    return alert;
}

QString SidebarRowModel::settingsHint() {
    return KeyNames::adapt(QStringLiteral("\u2318,"));
}

QString SidebarRowModel::settingsHelp() {
    return KeyNames::adapt(QStringLiteral("Open Settings (\u2318,)"));
}

bool SidebarRowModel::togglePin(ConfigManager& store, const QUuid& id) {
    QList<AppGroup> groups = store.groups();
    for (AppGroup& group : groups) {
        if (group.id == id) {
            group.isPinned = !group.isPinned;
            // The list is moved away, so the loop must not go on; returning here also means only
            // the first match is flipped.
            store.setGroups(std::move(groups));
            return true;
        }
    }
    return false;
}

int SidebarRowModel::deleteGroup(ConfigManager& store, const QUuid& id) {
    QList<AppGroup> groups = store.groups();
    const auto removed = groups.removeIf([&](const AppGroup& group) { return group.id == id; });
    if (removed > 0) {
        store.setGroups(std::move(groups));
    }
    return static_cast<int>(removed);
}

bool SidebarRowModel::confirmDelete(Alerts& alerts, ConfigManager& store, const AppGroup& group,
                                    QWidget* parent) {
    // Copies: the row that asked may be rebuilt while the alert is up.
    const QUuid id = group.id;
    // Any result other than index 0, Cancel included, leaves the store as it is.
    if (alerts.run(deleteAlert(group, parent)) != 0) {
        return false;
    }
    // False as well if the group vanished from the store while the alert was up.
    return deleteGroup(store, id) > 0;
}

}  // namespace pellora

#pragma once

#include "shell/Alerts.h"
#include "store/AppGroup.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class QWidget;

namespace pellora {

class ConfigManager;

// One entry of a group row's context menu, or a divider.
struct SidebarMenuEntry {
    enum class Kind { action, divider };
    enum class Action { none, togglePin, confirmDelete };

    Kind kind = Kind::action;
    QString title;
    QString symbol;
    bool destructive = false;
    Action action = Action::none;

    bool operator==(const SidebarMenuEntry&) const = default;
};

// The texts and store changes of the sidebar's rows, apart from any widget.
class SidebarRowModel {
public:
    // The row's Ctrl+digit hint ("Ctrl+3"), or empty without a digit from 1 to 9.
    static QString hintText(std::optional<int> digit);
    // The row's help text: the hint, or the group's name without a digit.
    static QString helpText(const AppGroup& group, std::optional<int> digit);
    static QList<SidebarMenuEntry> menuEntries(bool pinned);
    static Alert deleteAlert(const AppGroup& group, QWidget* parent);

    static QString settingsHint();
    static QString settingsHelp();

    // Flips the pinned flag of the group with `id`; false, and nothing changes, without one.
    static bool togglePin(ConfigManager& store, const QUuid& id);
    // Removes every group with `id`; returns how many. None removed leaves the store alone.
    static int deleteGroup(ConfigManager& store, const QUuid& id);
    // Asks whether to delete `group`; only the first button (Delete) deletes it. Touches nothing
    // of the caller after the alert, which may have outlived it.
    static bool confirmDelete(Alerts& alerts, ConfigManager& store, const AppGroup& group,
                              QWidget* parent);
};

}  // namespace pellora

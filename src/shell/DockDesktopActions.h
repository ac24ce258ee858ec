#pragma once

#include "platform/ApplicationRegistry.h"
#include "store/AppGroup.h"

#include <QList>

namespace pellora {

// The Dock menu offered as a desktop entry's actions, each running the program again with
// `--dock-action <action> --group <id> [--app <id>]`, which the running copy receives as
// ActivateAction.
namespace DockDesktopActions {

inline constexpr const char* option = "--dock-action";

// The main program's entry: menus cannot nest there, so each group gives its three group
// entries, titled after the group; its applications are left out.
QList<platform::ApplicationAction> forGroups(const QList<AppGroup>& groups);
// An agent's entry: its group's menu, flat, and a Quit of the agent itself.
QList<platform::ApplicationAction> forAgent(const AppGroup& group);

}  // namespace DockDesktopActions

}  // namespace pellora

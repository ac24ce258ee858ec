#pragma once

#include <memory>

namespace pellora {
class ServiceContext;

// Tells the system's shortcut actions that the set of groups they offer has changed.
// Linux has no system catalogue of an application's shortcut parameters to refresh, so the
// plain form does nothing; the actions service replaces it with one that republishes.
class AppShortcutsRefresher {
public:
    virtual ~AppShortcutsRefresher() = default;

    virtual void updateAppShortcutParameters() {}

    static AppShortcutsRefresher& shared();
    static std::unique_ptr<AppShortcutsRefresher> create(ServiceContext& context);
};

}  // namespace pellora

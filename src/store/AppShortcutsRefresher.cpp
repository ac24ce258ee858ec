/*
 * Gives access to the current service context's refresher and supplies the plain one that create()
 * returns.
 */
#include "store/AppShortcutsRefresher.h"

#include "platform/ServiceContext.h"

namespace pellora {

AppShortcutsRefresher& AppShortcutsRefresher::shared() {
    return ServiceContext::current().get<AppShortcutsRefresher>();
}

std::unique_ptr<AppShortcutsRefresher> AppShortcutsRefresher::create(ServiceContext&) {
    return std::make_unique<AppShortcutsRefresher>();
}

}  // namespace pellora

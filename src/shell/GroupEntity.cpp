/*
 * Searches the store's current groups for the entity's id and returns a copy of the match.
 */
#include "shell/GroupEntity.h"

#include "store/ConfigManager.h"

namespace pellora {

std::optional<AppGroup> GroupEntity::resolveGroup() const {
    for (const AppGroup& group : ConfigManager::shared().groups()) {
        if (group.id == id) {
            return group;
        }
    }
    return std::nullopt;
}

}  // namespace pellora

/*
 * Answers the group queries with one pass over the store's list. entitiesWhere walks it in stored
 * order and converts the groups its predicate keeps; the queries differ in that predicate.
 */
#include "shell/GroupQuery.h"

#include "store/ConfigManager.h"

namespace pellora {

namespace {

template <class Keep>
QList<GroupEntity> entitiesWhere(Keep keep) {
    QList<GroupEntity> entities;
    for (const AppGroup& group : ConfigManager::shared().groups()) {
        if (keep(group)) {
            entities.append(GroupEntity::from(group));
        }
    }
    return entities;
}

}  // namespace

QList<GroupEntity> GroupQuery::allEntities() {
    return entitiesWhere([](const AppGroup&) { return true; });
}

QList<GroupEntity> GroupQuery::entities(const QList<QUuid>& ids) {
    // The loop runs over groups, so an id listed twice still gives one entity.
    return entitiesWhere([&](const AppGroup& group) { return ids.contains(group.id); });
}

QList<GroupEntity> GroupQuery::entities(QStringView text) {
    // An empty text is contained in every name and would match all groups.
    if (text.isEmpty()) {
        return {};
    }
    return entitiesWhere(
        [&](const AppGroup& group) { return group.name.contains(text, Qt::CaseInsensitive); });
}

}  // namespace pellora

#pragma once

#include "shell/GroupEntity.h"

#include <QList>
#include <QStringView>
#include <QUuid>

namespace pellora {

// The groups offered to the shortcut actions, read from the store at each call, always in the
// user's order. Main thread only.
class GroupQuery {
public:
    static QList<GroupEntity> allEntities();
    // The groups whose id is among `ids`, in the user's order (not the list's); unknown ids are
    // dropped.
    static QList<GroupEntity> entities(const QList<QUuid>& ids);
    // The groups whose name contains `text`, ignoring case. Empty text matches nothing.
    static QList<GroupEntity> entities(QStringView text);
    static QList<GroupEntity> suggestedEntities() { return allEntities(); }
};

}  // namespace pellora

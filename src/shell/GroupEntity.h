#pragma once

#include "store/AppGroup.h"

#include <QLatin1String>
#include <QString>
#include <QUuid>

#include <optional>

namespace pellora {

// What the shortcut actions know of one group: its identity and how it is shown (the name as
// title, the emoji as subtitle, no image). The name may be out of date; only the id resolves.
struct GroupEntity {
    QUuid id;
    QString name;
    QString emoji;

    // How the entity's type is shown.
    static constexpr QLatin1String typeDisplayName{"Group"};

    static GroupEntity from(const AppGroup& group) { return {group.id, group.name, group.emoji}; }

    const QString& title() const { return name; }
    const QString& subtitle() const { return emoji; }

    // The live group of this id in the store, read now.
    std::optional<AppGroup> resolveGroup() const;

    friend bool operator==(const GroupEntity&, const GroupEntity&) = default;
};

}  // namespace pellora

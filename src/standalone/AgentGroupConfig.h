#pragma once

#include "store/AppGroup.h"

#include <QByteArray>

#include <optional>

namespace pellora {

// What a standalone copy carries of its group: "Contents/Resources/group-config.json", the JSON
// object {"group": {...}}.
struct AgentGroupConfig {
    AppGroup group;

    // Compact, "group" its only member.
    QByteArray encode() const;
    // "group" is required and must hold a readable group (read leniently); other members are
    // ignored. Nothing, with `error` when given, otherwise.
    static std::optional<AgentGroupConfig> decode(const QByteArray& json, QString* error = nullptr);
};

}  // namespace pellora

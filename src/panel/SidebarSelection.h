#pragma once

#include <QUuid>

namespace pellora {

// What the panel's sidebar has selected: a group, by identifier, or the Most Used page.
class SidebarSelection {
public:
    static SidebarSelection mostUsed() { return SidebarSelection(); }
    static SidebarSelection group(const QUuid& id) { return SidebarSelection(id); }

    bool isMostUsed() const { return !isGroup_; }
    bool isGroup() const { return isGroup_; }
    // The group's identifier; null for Most Used.
    QUuid groupID() const { return id_; }

    bool operator==(const SidebarSelection&) const = default;

private:
    SidebarSelection() = default;
    explicit SidebarSelection(const QUuid& id) : isGroup_(true), id_(id) {}

    bool isGroup_ = false;
    QUuid id_;
};

}  // namespace pellora

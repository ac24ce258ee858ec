#pragma once

#include "store/AppGroup.h"

#include <QSizeF>

class QWidget;

namespace pellora {

// The panel content of a standalone copy: its one group's grid.
class AgentPanelContent {
public:
    virtual ~AgentPanelContent() = default;

    // A fresh view of the group, for the panel window; nullptr when there is none to show.
    virtual QWidget* makeView(const AppGroup& group) = 0;
    // The panel size the view asks for.
    virtual QSizeF desiredSize(const AppGroup& group) = 0;
};

}  // namespace pellora

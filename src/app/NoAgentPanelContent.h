#pragma once

#include "app/AgentPanelContent.h"

namespace pellora {

// Until the agent has a view of its own: the panel keeps the controller's content.
class NoAgentPanelContent : public AgentPanelContent {
public:
    QWidget* makeView(const AppGroup&) override { return nullptr; }
    QSizeF desiredSize(const AppGroup&) override { return {}; }
};

}  // namespace pellora

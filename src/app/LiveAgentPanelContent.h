#pragma once

#include "app/AgentPanelContent.h"

namespace pellora {

// A standalone copy's panel content: its group's card.
class LiveAgentPanelContent : public AgentPanelContent {
public:
    QWidget* makeView(const AppGroup& group) override;
    QSizeF desiredSize(const AppGroup& group) override;
};

}  // namespace pellora

#pragma once

#include "panel/FloatingPanelController.h"

#include <memory>

namespace pellora {

// The main program's floating panel: the controller over the real window, whose content is the
// groups' sidebar and grid with the new-group sheet behind its add button.
std::unique_ptr<FloatingPanelController> makeMainPanel();

// The controller over the real window for any content (a standalone copy's card).
std::unique_ptr<FloatingPanelController> makePanel(FloatingPanelController::ContentFactory content);

}  // namespace pellora

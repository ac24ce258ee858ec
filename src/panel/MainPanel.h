#pragma once

#include "panel/FloatingPanelController.h"
#include "panel/PelloraPanel.h"
#include "panel/QtPanelWindow.h"

#include <memory>

namespace pellora {

// The main program's floating panel: the controller over the real window, whose content is the
// groups' sidebar and grid with the new-group sheet behind its add button.
std::unique_ptr<FloatingPanelController> makeMainPanel();

// The controller over the real window for any content (a standalone copy's card).
std::unique_ptr<FloatingPanelController> makePanel(FloatingPanelController::ContentFactory content);

// Keeps a content's fallback to solid colours in step with whether a compositor draws the
// translucent window; `Content` has setCompositorActive(bool).
template <class Content>
void followCompositing(FloatingPanelController& controller, Content* content) {
    if (!content) {
        return;
    }
    auto& window = static_cast<QtPanelWindow&>(controller.window());
    content->setCompositorActive(window.panel().isCompositing());
    QObject::connect(&window.panel(), &PelloraPanel::compositingChanged, content,
                     &Content::setCompositorActive);
}

}  // namespace pellora

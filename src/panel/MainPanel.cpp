/*
 * Assembles the floating panel from the shared platform services, a real window and a content
 * factory. makePanel() only hands over the factories, while makeMainPanel() also has the window
 * built at once, because the content must exist before it can follow the compositor.
 */
#include "panel/MainPanel.h"

#include "panel/GroupTabView.h"
#include "panel/PelloraPanel.h"
#include "panel/QtPanelWindow.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/OwnWindowHints.h"
#include "platform/Screens.h"
#include "shell/AddGroupSheet.h"
#include "store/PopupSettings.h"

namespace pellora {

std::unique_ptr<FloatingPanelController> makePanel(
    FloatingPanelController::ContentFactory content) {
    return std::make_unique<FloatingPanelController>(
        [] {
            return std::make_unique<QtPanelWindow>(platform::Screens::shared(),
                                                   platform::OwnWindowHints::shared());
        },
        std::move(content), platform::Screens::shared(), platform::NotificationCenter::shared(),
        platform::Dispatch::shared(), PopupSettings::shared());
}

std::unique_ptr<FloatingPanelController> makeMainPanel() {
    auto controller = makePanel([] {
        auto content = std::make_unique<GroupTabView>();
        content->setNewGroupFormFactory(&AddGroupSheet::inPopover);
        return content;
    });
    // The cast holds because the factory in makePanel() creates a QtPanelWindow. Calling window()
    // also builds the content, so this has to come before content() is read.
    auto& window = static_cast<QtPanelWindow&>(controller->window());
    followCompositing(*controller, qobject_cast<GroupTabView*>(window.content()));
    return controller;
}

}  // namespace pellora

/*
 * Maps a key press and the panel's state to an action and keeps no state; a key it does not claim
 * comes back as passThrough.
 */
#include "panel/PanelKeyRouter.h"

namespace pellora {

PanelKeyAction PanelKeyRouter::route(int key, Qt::KeyboardModifiers modifiers, bool panelVisible,
                                     bool panelHasKeyboard) {
    if (key == Qt::Key_Escape) {
        return panelVisible && panelHasKeyboard ? PanelKeyAction{PanelKeyAction::Kind::consumeHide}
                                                : PanelKeyAction{};
    }
    if (modifiers.testFlag(Qt::ControlModifier) && key >= Qt::Key_1 && key <= Qt::Key_9) {
        // Qt numbers the digit keys in sequence, so Key_3 minus Key_0 gives 3.
        return {PanelKeyAction::Kind::consumeSelect, key - Qt::Key_0};
    }
    return {};
}

}  // namespace pellora

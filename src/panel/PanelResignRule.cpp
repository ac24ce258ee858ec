/*
 * Decides from the window that now has the keyboard whether the panel stays, hides or takes the
 * keyboard back; a hidden panel, a hide under way or a modal window settles it first.
 */
#include "panel/PanelResignRule.h"

namespace pellora {

PanelResignRule::Decision PanelResignRule::decide(bool panelVisible, bool isHiding,
                                                  bool modalWindowUp, PanelWindowKind keyWindow) {
    if (!panelVisible || isHiding || modalWindowUp) {
        return Decision::nothing;
    }
    switch (keyWindow) {
        case PanelWindowKind::panelOwn:
            return Decision::nothing;
        case PanelWindowKind::none:
        case PanelWindowKind::titled:
        case PanelWindowKind::otherPanel:
            return Decision::hide;
        case PanelWindowKind::other:
            return Decision::orderOutOtherAndRefocus;
    }
    // Reached only by a value outside the enumerators.
    return Decision::nothing;
}

}  // namespace pellora

#pragma once

#include "panel/PanelWindowKind.h"

namespace pellora {

// What the panel does once another window may have taken the keyboard from it.
class PanelResignRule {
public:
    enum class Decision { nothing, hide, orderOutOtherAndRefocus };

    static Decision decide(bool panelVisible, bool isHiding, bool modalWindowUp,
                           PanelWindowKind keyWindow);
};

}  // namespace pellora

#pragma once

#include <Qt>

namespace pellora {

// What a key pressed anywhere in the program means to the panel.
struct PanelKeyAction {
    enum class Kind { passThrough, consumeHide, consumeSelect };
    Kind kind = Kind::passThrough;
    int digit = 0;  // 1 to 9 for consumeSelect

    bool operator==(const PanelKeyAction&) const = default;
};

class PanelKeyRouter {
public:
    // Escape hides the panel only while it shows and has the keyboard, so that elsewhere (a
    // sheet, an alert, a popup, the settings window) it does its usual work. Ctrl with a digit
    // 1 to 9, the keypad's too, selects a group whichever window has the keyboard.
    static PanelKeyAction route(int key, Qt::KeyboardModifiers modifiers, bool panelVisible,
                                bool panelHasKeyboard);
};

}  // namespace pellora

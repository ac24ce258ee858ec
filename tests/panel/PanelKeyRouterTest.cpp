/*
 * Runs PanelKeyRouter::route over a table of key presses. A row gives the key, its modifiers and
 * two facts about the panel, and the loop compares the returned action with the expected one. The
 * router is static and gets all it needs as arguments, so no window or key event is involved and a
 * new case is just a new row.
 */
#include "panel/PanelKeyRouter.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

using Kind = PanelKeyAction::Kind;

TEST(PanelKeyRouter, EscapeHidesOnlyThePanelWithTheKeyboardAndCtrlDigitsSelectEverywhere) {
    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        // Escape hides the panel when both are true; with visible true and keyboard false it
        // expects {}. For Ctrl+digit neither matters: that same pair still gives {consumeSelect,
        // 9}.
        bool visible, keyboard;
        // {} is a default-made action, expected where the press is left alone, as with Ctrl+0: the
        // digits that select start at 1.
        PanelKeyAction expected;
    } cases[] = {
        {"Escape, panel shown with the keyboard",
         Qt::Key_Escape,
         {},
         true,
         true,
         {Kind::consumeHide}},
        {"Escape, panel hidden", Qt::Key_Escape, {}, false, false, {}},
        {"Escape in another window of ours", Qt::Key_Escape, {}, true, false, {}},
        {"Ctrl+Escape with the keyboard",
         Qt::Key_Escape,
         Qt::ControlModifier,
         true,
         true,
         {Kind::consumeHide}},
        {"Ctrl+5, panel hidden",
         Qt::Key_5,
         Qt::ControlModifier,
         false,
         false,
         {Kind::consumeSelect, 5}},
        {"Ctrl+1 in the panel",
         Qt::Key_1,
         Qt::ControlModifier,
         true,
         true,
         {Kind::consumeSelect, 1}},
        {"Ctrl+9 elsewhere", Qt::Key_9, Qt::ControlModifier, true, false, {Kind::consumeSelect, 9}},
        {"Ctrl+Alt+3: other modifiers are not looked at",
         Qt::Key_3,
         Qt::ControlModifier | Qt::AltModifier,
         true,
         true,
         {Kind::consumeSelect, 3}},
        {"keypad 5 with Ctrl",
         Qt::Key_5,
         Qt::ControlModifier | Qt::KeypadModifier,
         false,
         false,
         {Kind::consumeSelect, 5}},
        {"Ctrl+0", Qt::Key_0, Qt::ControlModifier, true, true, {}},
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, true, true, {}},
        {"5 alone", Qt::Key_5, {}, true, true, {}},
        {"Alt+5", Qt::Key_5, Qt::AltModifier, true, true, {}},
        {"keypad 5 alone", Qt::Key_5, Qt::KeypadModifier, true, true, {}},
        {"Return", Qt::Key_Return, {}, true, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PanelKeyRouter::route(c.key, c.modifiers, c.visible, c.keyboard), c.expected);
    }
}

}  // namespace
}  // namespace pellora

/*
 * Runs PanelResignRule::decide over a table of panel states and focus owners and compares the
 * decisions. The rule is a static function of its four arguments, so nothing is shown or focused.
 */
#include "panel/PanelResignRule.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

using Decision = PanelResignRule::Decision;

TEST(PanelResignRule, WhatThePanelDoesWhenAnotherWindowMayHaveTheKeyboard) {
    const struct {
        const char* name;
        // Each of these can outrank the window kind: titled alone gives hide but nothing with
        // modal set, none gives nothing once hiding is set, and other gives
        // orderOutOtherAndRefocus with visible true but nothing without it.
        bool visible, hiding, modal;
        PanelWindowKind key;
        Decision expected;
    } cases[] = {
        {"another program has the keyboard", true, false, false, PanelWindowKind::none,
         Decision::hide},
        {"the settings window (titled)", true, false, false, PanelWindowKind::titled,
         Decision::hide},
        {"another panel of ours", true, false, false, PanelWindowKind::otherPanel, Decision::hide},
        {"the panel itself again", true, false, false, PanelWindowKind::panelOwn,
         Decision::nothing},
        {"a modal window is up", true, false, true, PanelWindowKind::titled, Decision::nothing},
        {"already fading out", true, true, false, PanelWindowKind::none, Decision::nothing},
        {"an untitled window of ours", true, false, false, PanelWindowKind::other,
         Decision::orderOutOtherAndRefocus},
        {"the panel is not up", false, false, false, PanelWindowKind::other, Decision::nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PanelResignRule::decide(c.visible, c.hiding, c.modal, c.key), c.expected);
    }
}

}  // namespace
}  // namespace pellora

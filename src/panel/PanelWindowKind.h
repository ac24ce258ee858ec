#pragma once

namespace pellora {

// What kind of window of this program has the keyboard, as the panel sees it.
enum class PanelWindowKind {
    none,        // no window of ours: another program has the keyboard
    panelOwn,    // the panel, one of its popups or a window transient for it
    titled,      // a decorated window, the settings window for one
    otherPanel,  // a frameless tool window of ours
    other,       // any other window of ours
};

}  // namespace pellora

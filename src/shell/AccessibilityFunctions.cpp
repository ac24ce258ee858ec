/*
 * Restores a process's minimised windows and shows the accessibility notice at most once per user,
 * both depending on whether window control is available in this session.
 */
#include "shell/AccessibilityFunctions.h"

#include "platform/UserDefaults.h"
#include "platform/WindowControl.h"
#include "shell/AccessibilityNotice.h"

namespace pellora {

void unminimizeAllWindows(pid_t pid) {
    platform::WindowControl& windows = platform::WindowControl::shared();
    // A pid of zero or less names no single process, so it never reaches the comparison with the
    // listed windows.
    if (pid <= 0 || !windows.available()) {
        return;
    }
    for (const platform::WindowControl::WindowInfo& window : windows.windows()) {
        if (window.pid == pid && window.minimized) {
            windows.unminimize(window.window);
        }
    }
}

void promptForAccessibilityOnce() {
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    if (defaults.boolean(didPromptAccessibilityKey)) {
        return;
    }
    // Stored before asking, so the notice is never shown twice.
    defaults.set(didPromptAccessibilityKey, true);
    if (!platform::WindowControl::shared().available()) {
        AccessibilityNotice::shared().show();
    }
}

}  // namespace pellora

/*
 * Keeps windows in a vector whose end is the top of the stack, plus at most one active window.
 * State-changing requests go through request(), which journals them and finds the window to
 * change, or gives null when the request must fail. Changes made by requests do not emit
 * windowsChanged(); only addWindow() and removeWindow() do, when told to announce.
 */
#include "fakes/FakeWindowControl.h"

#include "fakes/FakeRunningApplication.h"

#include <algorithm>

namespace pellora::test {

void FakeWindowControl::addWindow(const WindowInfo& window, bool announce) {
    windows_.push_back(window);
    if (announce) {
        Q_EMIT windowsChanged();
    }
}

void FakeWindowControl::removeWindow(Window window, bool announce) {
    std::erase_if(windows_, [window](const WindowInfo& w) { return w.window == window; });
    // Keeps the active window from naming one that is no longer listed.
    if (active_ == window) {
        active_.reset();
    }
    if (announce) {
        Q_EMIT windowsChanged();
    }
}

// Looks at the list even when the manager is unavailable. The pointer is valid only until windows
// are added or removed.
const platform::WindowControl::WindowInfo* FakeWindowControl::find(Window window) const {
    const auto it = std::find_if(windows_.begin(), windows_.end(),
                                 [window](const WindowInfo& w) { return w.window == window; });
    return it == windows_.end() ? nullptr : &*it;
}

std::vector<platform::WindowControl::WindowInfo> FakeWindowControl::windows() {
    return isAvailable ? windows_ : std::vector<WindowInfo>{};
}

std::optional<platform::WindowControl::Window> FakeWindowControl::activeWindow() {
    return isAvailable ? active_ : std::nullopt;
}

// The order of the checks decides what is on record: an unavailable manager leaves no trace, while
// a refused or unknown window is journalled before null is returned.
platform::WindowControl::WindowInfo* FakeWindowControl::request(const char* name, Window window) {
    if (!isAvailable) {
        return nullptr;
    }
    calls_.append(QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(window));
    if (journal) {
        journal->record(calls_.back());
    }
    if (failing.count(window)) {
        return nullptr;
    }
    const auto it = std::find_if(windows_.begin(), windows_.end(),
                                 [window](const WindowInfo& w) { return w.window == window; });
    return it == windows_.end() ? nullptr : &*it;
}

bool FakeWindowControl::isMinimized(Window window) {
    const WindowInfo* info = isAvailable ? find(window) : nullptr;
    return info && info->minimized;
}

bool FakeWindowControl::minimize(Window window) {
    WindowInfo* info = request("minimize", window);
    if (!info) {
        return false;
    }
    info->minimized = true;
    // A minimized window cannot stay active, and no other window takes its place.
    if (active_ == window) {
        active_.reset();
    }
    return true;
}

bool FakeWindowControl::unminimize(Window window) {
    WindowInfo* info = request("unminimize", window);
    if (!info) {
        return false;
    }
    // Leaves the stacking order and the active window alone.
    info->minimized = false;
    return true;
}

bool FakeWindowControl::raise(Window window) {
    WindowInfo* info = request("raise", window);
    if (!info) {
        return false;
    }
    // A copy, because removeWindow() erases the entry that info points to.
    const WindowInfo moved = *info;
    removeWindow(window);
    windows_.push_back(moved);
    return true;
}

bool FakeWindowControl::activate(Window window) {
    WindowInfo* info = request("activate", window);
    if (!info) {
        return false;
    }
    // Copied before the removal for the same reason as in raise(). With windows 1, 2, 3 from
    // bottom to top, activating 1 gives 2, 3, 1 and restores it if minimized.
    WindowInfo moved = *info;
    moved.minimized = false;
    removeWindow(window);
    windows_.push_back(moved);
    // Set after removeWindow(), which clears active_ when this window was already the active one.
    active_ = window;
    return true;
}

bool FakeWindowControl::close(Window window) {
    // Succeeds for a listed window but leaves it in the list; the test takes it out with
    // removeWindow().
    return request("close", window) != nullptr;
}

}  // namespace pellora::test

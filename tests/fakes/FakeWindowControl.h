#pragma once

#include "platform/WindowControl.h"

#include <QStringList>

#include <memory>
#include <set>

namespace pellora::test {

class CallJournal;

// An in-memory window manager. Requests are journalled ("minimize <window>", ...) and change
// the windows as a window manager would; a window listed in `failing` refuses every request
// (answers false, changes nothing). When not available, the list is empty and requests do
// nothing, as with the real one. Requests also go into `journal` when one is set (a fake
// workspace's, so that one record orders window and application requests).
class FakeWindowControl : public platform::WindowControl {
    Q_OBJECT
public:
    bool isAvailable = true;
    std::set<Window> failing;
    std::shared_ptr<CallJournal> journal;

    // Adds a window at the top of the stack. Tells of the change when `announce` is true.
    void addWindow(const WindowInfo& window, bool announce = false);
    void removeWindow(Window window, bool announce = false);
    void setActiveWindow(std::optional<Window> window) { active_ = window; }
    const std::vector<WindowInfo>& allWindows() const { return windows_; }
    const WindowInfo* find(Window window) const;
    const QStringList& calls() const { return calls_; }

    bool available() override { return isAvailable; }
    std::vector<WindowInfo> windows() override;
    std::optional<Window> activeWindow() override;
    bool isMinimized(Window window) override;
    bool minimize(Window window) override;
    bool unminimize(Window window) override;
    bool raise(Window window) override;
    bool activate(Window window) override;
    bool close(Window window) override;

private:
    WindowInfo* request(const char* name, Window window);

    std::vector<WindowInfo> windows_;
    std::optional<Window> active_;
    QStringList calls_;
};

}  // namespace pellora::test

#pragma once

#include "platform/WindowControl.h"

#include <memory>

class QSocketNotifier;

namespace pellora::platform {

// Window control over the X server named by $DISPLAY, through a connection of its own, with the
// EWMH and ICCCM requests a pager would send. Under Wayland it stays unavailable, even when
// XWayland would answer: it could reach only a part of the windows.
class XcbWindowControl : public WindowControl {
    Q_OBJECT
public:
    XcbWindowControl();
    ~XcbWindowControl() override;

    bool available() override;
    std::vector<WindowInfo> windows() override;
    std::optional<Window> activeWindow() override;

    bool isMinimized(Window window) override;
    bool minimize(Window window) override;
    bool unminimize(Window window) override;
    bool raise(Window window) override;
    bool activate(Window window) override;
    bool close(Window window) override;

private:
    struct Connection;

    bool connected() const;
    bool hasEwmhWindowManager();
    std::vector<Window> clientList();
    pid_t pidFromResources(Window window);
    void readEvents();
    void readEventsLater();

    std::unique_ptr<Connection> x_;
    QSocketNotifier* notifier_ = nullptr;
    bool drainQueued_ = false;
};

}  // namespace pellora::platform

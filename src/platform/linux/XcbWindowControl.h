#pragma once

#include "platform/WindowControl.h"

#include <QByteArray>

#include <chrono>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace pellora::platform {

// Window control over the X server named by $DISPLAY when it is built, through a connection of
// its own, with the EWMH and ICCCM requests a pager would send. Under Wayland it stays
// unavailable, even when XWayland would answer: it could reach only a part of the windows.
//
// A window's owner is the client pid the X server knows (X-Resource); what the window says of
// itself (_NET_WM_PID) counts only when the server cannot tell and the window says it runs on
// this host. Pid 1 and processes of other users are never an owner.
//
// When the connection breaks it becomes unavailable and tries again, on a later call, at most
// once every `reconnectInterval`; the loss and a new connection each emit windowsChanged().
class XcbWindowControl : public WindowControl {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds reconnectInterval{3};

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

    bool openConnection();
    bool ensureConnection();
    void dropConnection();
    bool hasEwmhWindowManager();
    std::vector<Window> clientList();
    void readEvents();
    void readEventsLater();

    QByteArray display_;  // empty: no X display to reach
    std::unique_ptr<Connection> x_;
    QSocketNotifier* notifier_ = nullptr;
    std::optional<std::chrono::steady_clock::time_point> lastAttempt_;
    bool drainQueued_ = false;
};

}  // namespace pellora::platform

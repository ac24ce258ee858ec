#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <sys/types.h>

namespace pellora {
class ServiceContext;
}

namespace pellora::platform {

// The top-level windows of the desktop's applications and what may be done to them.
// Without a window manager that follows the EWMH, or under Wayland, `available()` is false, the
// window list is empty and every operation does nothing and answers false. Main thread only.
class WindowControl : public QObject {
    Q_OBJECT
public:
    using Window = std::uint32_t;

    struct WindowInfo {
        Window window = 0;
        pid_t pid = 0;         // 0 when the owner is not known
        QString instanceName;  // WM_CLASS, first part
        QString className;     // WM_CLASS, second part
        bool minimized = false;
    };

    ~WindowControl() override = default;

    virtual bool available() = 0;
    // The managed windows, bottom of the stack first.
    virtual std::vector<WindowInfo> windows() = 0;
    virtual std::optional<Window> activeWindow() = 0;

    virtual bool isMinimized(Window window) = 0;
    virtual bool minimize(Window window) = 0;
    virtual bool unminimize(Window window) = 0;
    virtual bool raise(Window window) = 0;
    virtual bool activate(Window window) = 0;
    // Asks the window's application to close it, as its close button would.
    virtual bool close(Window window) = 0;

    static WindowControl& shared();
    static std::unique_ptr<WindowControl> create(ServiceContext& context);

Q_SIGNALS:
    // The set of managed windows changed.
    void windowsChanged();
};

}  // namespace pellora::platform

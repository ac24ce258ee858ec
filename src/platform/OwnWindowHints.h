#pragma once

#include <cstdint>
#include <memory>

class QWindow;

namespace pellora {
class ServiceContext;
}

namespace pellora::platform {

// What the window manager must be told about the program's own floating window that Qt does not
// tell it. Main thread only; does nothing where there is no X server (offscreen, Wayland).
class OwnWindowHints {
public:
    virtual ~OwnWindowHints() = default;

    // Before each map: on every desktop, sticky, left out of the taskbar and the pager. Window
    // managers drop these when a window is withdrawn, so they are set again every time.
    virtual void prepareForMap(QWindow& window) = 0;
    // After a map, the same as requests to the window manager: one that was still withdrawing
    // the window from its last unmap may have dropped what prepareForMap() set, and the state
    // above others that Qt set for a window that stays on top.
    virtual void restateAfterMap(QWindow& window) = 0;
    // After a map: stamps the window with the newest user time known and asks for it to be
    // made active with that time, so focus-stealing prevention lets it have the keyboard.
    virtual void activate(QWindow& window) = 0;
    // A user action this process learnt of elsewhere (a launch's startup time), in window
    // system time.
    virtual void noteUserTime(std::uint32_t time) = 0;
    // Whether a compositing manager runs, so translucent windows are drawn as such.
    virtual bool compositorActive() = 0;
    // Whether the server has the keyboard focus on the window. While any client holds the
    // keyboard grabbed (a hot key held down) Qt reports no focus window, yet the focus stays.
    virtual bool hasInputFocus(QWindow& window) = 0;

    static OwnWindowHints& shared();
    static std::unique_ptr<OwnWindowHints> create(ServiceContext& context);
};

}  // namespace pellora::platform

#pragma once

#include "platform/Screens.h"

#include <QByteArray>
#include <QPoint>
#include <QRect>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QScreen;
class QSocketNotifier;

namespace pellora::platform {

// Qt's screens, each with a visible frame worked out from the struts of the clients that
// reserve one of its edges. Qt's available geometry cannot serve: on X11 it is the one work-area
// rectangle of the whole desktop cut to the screen, so a panel on one monitor would narrow all of
// them, and a panel on an inner edge would be lost.
//
// The struts come over a connection of its own to the X server named by $DISPLAY, which also
// tells when a client list, a work area or a strut changes. When the client list cannot be read
// the window manager's work area stands in; without an EWMH window manager, an X server or under
// Wayland, Qt's available geometry. A lost connection is tried again, on a later call, at most
// once every `reconnectInterval`.
class XcbScreens : public Screens {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds reconnectInterval{3};

    // What one client reserves, in root-window pixels as _NET_WM_STRUT_PARTIAL gives it: each
    // edge's thickness from the root window's edge, and the first and last pixel along it.
    struct Strut {
        std::int64_t left = 0, right = 0, top = 0, bottom = 0;
        std::int64_t leftStartY = 0, leftEndY = 0, rightStartY = 0, rightEndY = 0;
        std::int64_t topStartX = 0, topEndX = 0, bottomStartX = 0, bottomEndX = 0;

        // _NET_WM_STRUT: the thicknesses along the whole of each edge.
        static Strut wholeEdges(std::int64_t left, std::int64_t right, std::int64_t top,
                                std::int64_t bottom);

        bool operator==(const Strut&) const = default;
    };

    XcbScreens();
    ~XcbScreens() override;

    std::vector<Screen> screens() override;
    // The screen under the middle of the window manager's active window, else the primary.
    std::optional<Screen> mainScreen() override;
    QPointF pointer() override;
    ScreenCoordinates coordinates() override;

    // `screen` less what `struts` reserve of its edges; both in the pixels of a root window of
    // `rootSize`. A reservation that would take a screen's whole width or height (a panel on
    // the inner edge of a neighbour, or a hostile strut) leaves that screen alone.
    static QRect visibleArea(const QRect& screen, const QSize& rootSize,
                             const std::vector<Strut>& struts);

private:
    struct Connection;

    // How the X server sees the desktop at one moment: nothing of it when unreadable.
    struct Desktop {
        QSize rootSize;
        std::optional<std::vector<Strut>> struts;
        std::optional<QRect> workArea;
    };

    bool ensureConnection();
    bool openConnection();
    void dropConnection();
    std::optional<Desktop> readDesktop();
    // What the clients on the current desktop reserve; nothing when the list cannot be read.
    std::optional<std::vector<Strut>> readReservations();
    std::vector<Strut> readStruts(const std::vector<std::uint32_t>& clients,
                                  std::optional<std::uint32_t> currentDesktop);
    // The middle of the active window in root-window pixels; nothing without one.
    std::optional<QPoint> activeWindowMiddle();
    void watchClients(const std::vector<std::uint32_t>& clients);
    void readEvents();
    void readEventsLater();
    void watchScreen(QScreen* screen);
    void changedLater();

    QByteArray display_;  // empty: no X display to reach
    std::unique_ptr<Connection> x_;
    QSocketNotifier* notifier_ = nullptr;
    std::optional<std::chrono::steady_clock::time_point> lastAttempt_;
    std::set<std::uint32_t> watched_;
    std::optional<std::vector<Strut>> reserved_;  // as last told
    bool drainQueued_ = false;
    bool changeQueued_ = false;
};

}  // namespace pellora::platform

/*
 * Lists Qt's screens with their full and visible rectangles, the visible one reduced by the space
 * that panels reserve on the X server. The reservations are read over a connection of its own,
 * which is reopened on demand after a loss; without it Qt's available geometry is used. Signals
 * from Qt and property events from X both end in changedLater, which merges them into one queued
 * changed(). Reservations are compared with the last ones seen, so windows that merely open and
 * close cause no signal. Rectangles are worked out in root pixels first and turned into Qt's
 * logical geometry, then into ScreenCoordinates based on the primary screen.
 */
#include "platform/linux/XcbScreens.h"

#include "platform/Log.h"
#include "platform/ServiceContext.h"
#include "platform/linux/WaylandSession.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace pellora::platform {

namespace {

const Log& log() {
    static const Log instance(QStringLiteral("com.ostrel.pellora"), QStringLiteral("screens"));
    return instance;
}

// _NET_WM_DESKTOP of a window shown on every desktop.
constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

template <class Reply>
std::unique_ptr<Reply, void (*)(void*)> owned(Reply* reply) {
    return {reply, std::free};
}

// Whether the pixels first..last (inclusive) along an edge meet the range [begin, end).
bool meets(std::int64_t first, std::int64_t last, std::int64_t begin, std::int64_t end) {
    // A strut over 0..1079 meets a screen at [0, 1080), while one starting at 1080 does not. A
    // range whose start lies after its end meets nothing.
    return first <= last && first < end && last >= begin;
}

// A screen's pixel rectangle, as the X server counts, for Qt's geometry of it: Qt keeps a
// screen's position in pixels and divides only its size by the scale factor (rounding it, so at
// a fractional factor the size found here may be a pixel off).
QRect pixelsOf(const QScreen& screen) {
    // At a factor of 1.5 a screen of 1280x720 becomes 1920x1080 pixels, and its top left corner
    // stays as it is.
    const QRect geometry = screen.geometry();
    const double ratio = screen.devicePixelRatio();
    return QRect(geometry.topLeft(),
                 QSize(static_cast<int>(std::lround(geometry.width() * ratio)),
                       static_cast<int>(std::lround(geometry.height() * ratio))));
}

// The part `visible` of the screen's pixels `pixels`, in Qt's logical geometry: each edge moves
// in from the screen's own edge by its inset, so a screen that reserves nothing keeps Qt's frame
// exactly.
QRectF logicalOf(const QRect& visible, const QRect& pixels, const QScreen& screen) {
    const QRectF frame(screen.geometry());
    const double ratio = screen.devicePixelRatio();
    // With a factor of 2, a panel 60 pixels high at the top moves the logical top edge down by 30.
    // The far edges are taken as x + width because QRect::right() lies one pixel short of that.
    const double left = (visible.left() - pixels.left()) / ratio;
    const double top = (visible.top() - pixels.top()) / ratio;
    const double right = (pixels.x() + pixels.width() - visible.x() - visible.width()) / ratio;
    const double bottom = (pixels.y() + pixels.height() - visible.y() - visible.height()) / ratio;
    return frame.adjusted(left, top, -right, -bottom);
}

// The primary screen first, the others in Qt's order.
QList<QScreen*> orderedScreens() {
    // Callers rely on this order: the front gives the base of the coordinates, and mainScreen
    // matches the list by index with that of screens(). Without a QGuiApplication the list is
    // empty.
    QList<QScreen*> ordered;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return ordered;
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) {
        ordered.push_back(primary);
    }
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) {
            ordered.push_back(screen);
        }
    }
    return ordered;
}

}  // namespace

// Owns the X connection and the EWMH data read over it. The destructor also cleans up a half-built
// one, so openConnection can return at any failure; atoms tells whether ewmh was filled and needs
// wiping. It is not copyable, as two copies would disconnect the same connection.
struct XcbScreens::Connection {
    xcb_connection_t* connection = nullptr;
    int screen = 0;
    xcb_window_t root = XCB_NONE;
    xcb_ewmh_connection_t ewmh{};
    bool atoms = false;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (atoms) {
            xcb_ewmh_connection_wipe(&ewmh);
        }
        // A connection that failed is still an object that xcb_disconnect has to free, so only
        // null is left out.
        if (connection) {
            xcb_disconnect(connection);
        }
    }
};

// The plain strut property has no start and end along the edge, so each range runs from 0 to the
// largest 32-bit value and the reservation covers the whole edge.
XcbScreens::Strut XcbScreens::Strut::wholeEdges(std::int64_t left, std::int64_t right,
                                                std::int64_t top, std::int64_t bottom) {
    constexpr std::int64_t end = std::numeric_limits<std::int32_t>::max();
    return Strut{left, right, top, bottom, 0, end, 0, end, 0, end, 0, end};
}

// Struts count from the edges of the root window, not of a screen, so each is turned into a
// position in the root and then into an inset of this screen. Where several panels share an edge,
// the deepest inset wins; they are not added up.
QRect XcbScreens::visibleArea(const QRect& screen, const QSize& rootSize,
                              const std::vector<Strut>& struts) {
    const std::int64_t screenLeft = screen.x();
    const std::int64_t screenTop = screen.y();
    const std::int64_t screenRight = screenLeft + screen.width();
    const std::int64_t screenBottom = screenTop + screen.height();
    std::int64_t left = 0, right = 0, top = 0, bottom = 0;
    for (const Strut& strut : struts) {
        // The inner edge of each reservation, in root pixels; it counts for this screen only
        // when it falls inside it.
        const std::int64_t leftEdge = strut.left;
        const std::int64_t rightEdge = rootSize.width() - strut.right;
        const std::int64_t topEdge = strut.top;
        const std::int64_t bottomEdge = rootSize.height() - strut.bottom;
        // With two screens 1920 wide side by side, a panel of 40 on the left of the second has a
        // left strut of 1960. The edge at 1960 lies outside the first screen and is ignored there;
        // in the second it gives 1960 - 1920 = 40.
        if (strut.left > 0 && meets(strut.leftStartY, strut.leftEndY, screenTop, screenBottom) &&
            leftEdge > screenLeft && leftEdge < screenRight) {
            left = std::max(left, leftEdge - screenLeft);
        }
        // The right strut is measured back from the root's width: 3840 - 40 puts the edge at 3800,
        // which insets the screen at 1920..3840 by 40 and leaves the one at 0..1920 alone.
        if (strut.right > 0 && meets(strut.rightStartY, strut.rightEndY, screenTop, screenBottom) &&
            rightEdge > screenLeft && rightEdge < screenRight) {
            right = std::max(right, screenRight - rightEdge);
        }
        if (strut.top > 0 && meets(strut.topStartX, strut.topEndX, screenLeft, screenRight) &&
            topEdge > screenTop && topEdge < screenBottom) {
            top = std::max(top, topEdge - screenTop);
        }
        if (strut.bottom > 0 &&
            meets(strut.bottomStartX, strut.bottomEndX, screenLeft, screenRight) &&
            bottomEdge > screenTop && bottomEdge < screenBottom) {
            bottom = std::max(bottom, screenBottom - bottomEdge);
        }
    }
    // Panels on both sides that meet or cross leave nothing between them: keep the whole span.
    if (left + right >= screen.width()) {
        left = right = 0;
    }
    if (top + bottom >= screen.height()) {
        top = bottom = 0;
    }
    return QRect(static_cast<int>(screenLeft + left), static_cast<int>(screenTop + top),
                 static_cast<int>(screen.width() - left - right),
                 static_cast<int>(screen.height() - top - bottom));
}

// Qt's signals are connected whatever the session, so screen changes are told even without an X
// connection. x_ holds an empty Connection from the start and is never null, so the other methods
// test only x_->connection.
XcbScreens::XcbScreens() : x_(std::make_unique<Connection>()) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
            watchScreen(screen);
            changedLater();
        });
        connect(app, &QGuiApplication::screenRemoved, this, &XcbScreens::changedLater);
        connect(app, &QGuiApplication::primaryScreenChanged, this, &XcbScreens::changedLater);
        for (QScreen* screen : QGuiApplication::screens()) {
            watchScreen(screen);
        }
    }
    // Under Wayland display_ stays empty, which also keeps ensureConnection from trying later.
    if (isWaylandSession()) {
        return;
    }
    display_ = qgetenv("DISPLAY");
    if (!display_.isEmpty()) {
        // A failure here is not final: ensureConnection tries again when the screens are next
        // asked for.
        openConnection();
    }
}

XcbScreens::~XcbScreens() {
    // The notifier must go while its socket is still open. Left to QObject's destructor it would
    // be deleted only after x_ had closed the connection.
    delete notifier_;
    notifier_ = nullptr;
}

void XcbScreens::watchScreen(QScreen* screen) {
    // Qt drops these connections when the screen is destroyed, so a removed screen needs no
    // undoing.
    connect(screen, &QScreen::geometryChanged, this, &XcbScreens::changedLater);
    connect(screen, &QScreen::availableGeometryChanged, this, &XcbScreens::changedLater);
}

// A burst of changes (a panel's strut set in several steps, a screen and its geometry) tells
// once, on the next turn.
void XcbScreens::changedLater() {
    if (changeQueued_) {
        return;
    }
    changeQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is cleared before the signal, so a change caused by a receiver queues a new
            // turn instead of being lost.
            changeQueued_ = false;
            Q_EMIT changed();
        },
        Qt::QueuedConnection);
}

bool XcbScreens::openConnection() {
    // Noted before the attempt, so failed attempts count towards the reconnect interval too.
    lastAttempt_ = std::chrono::steady_clock::now();
    // The new connection is built aside and moved into x_ only when it is complete. An early
    // return destroys it and leaves the members as they were, apart from lastAttempt_.
    auto next = std::make_unique<Connection>();
    next->connection = xcb_connect(display_.constData(), &next->screen);
    if (!next->connection || xcb_connection_has_error(next->connection)) {
        return false;
    }
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(next->connection, &next->ewmh);
    next->atoms = xcb_ewmh_init_atoms_replies(&next->ewmh, cookies, nullptr) != 0;
    // The screen number from xcb_connect is used as an index into ewmh.screens below, so it is
    // checked against their count first.
    if (!next->atoms || next->screen >= next->ewmh.nb_screens) {
        return false;
    }
    next->root = next->ewmh.screens[next->screen]->root;
    // The client list, the work area and the window manager's coming and going are properties
    // of the root window.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // An event mask is kept per client, so this choice does not disturb what others, such as Qt's
    // connection, select on the root.
    xcb_change_window_attributes(next->connection, next->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(next->connection);
    if (xcb_connection_has_error(next->connection)) {
        return false;
    }
    x_ = std::move(next);
    // Event masks belong to the connection that set them, so on a new one no window is watched
    // yet.
    watched_.clear();
    notifier_ =
        new QSocketNotifier(xcb_get_file_descriptor(x_->connection), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &XcbScreens::readEvents);
    // This needs x_ and the emptied watched_ in place. The result is the baseline that readEvents
    // compares later readings with.
    reserved_ = readReservations();
    return true;
}

// A broken connection's socket reads as ready for ever: the notifier goes first.
void XcbScreens::dropConnection() {
    if (notifier_) {
        notifier_->setEnabled(false);
        // Deletion is deferred because this can run inside the notifier's own activated signal, by
        // way of readEvents.
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    // An empty Connection replaces the broken one, so a readEvents call still queued finds no
    // connection and returns.
    x_ = std::make_unique<Connection>();
    watched_.clear();
    reserved_.reset();
    lastAttempt_ = std::chrono::steady_clock::now();
    log().warning(QStringLiteral("Lost the connection to the X server at %1: screens are "
                                 "measured without the struts of its panels until it answers")
                      .arg(QString::fromLocal8Bit(display_)));
    changedLater();
}

// Connects again on demand, at most once every reconnectInterval.
bool XcbScreens::ensureConnection() {
    if (display_.isEmpty() || isWaylandSession()) {
        return false;
    }
    if (x_->connection) {
        if (!xcb_connection_has_error(x_->connection)) {
            return true;
        }
        // The drop restarts the clock, so the call that notices the loss is normally held back by
        // the interval test below and a later one reconnects.
        dropConnection();
    }
    if (lastAttempt_ && std::chrono::steady_clock::now() - *lastAttempt_ < reconnectInterval) {
        return false;
    }
    if (!openConnection()) {
        return false;
    }
    log().info(QStringLiteral("Connected to the X server at %1 again")
                   .arg(QString::fromLocal8Bit(display_)));
    // Struts count again from now on, so areas given out while disconnected may be outdated.
    changedLater();
    return true;
}

// Strut changes arrive as property changes of each client's own window.
void XcbScreens::watchClients(const std::vector<std::uint32_t>& clients) {
    // The set drops duplicates and is compared with the last one, so requests go out only for
    // windows that came or went.
    std::set<std::uint32_t> now(clients.begin(), clients.end());
    const uint32_t watch = XCB_EVENT_MASK_PROPERTY_CHANGE;
    const uint32_t leave = XCB_EVENT_MASK_NO_EVENT;
    for (std::uint32_t window : now) {
        if (!watched_.contains(window)) {
            xcb_change_window_attributes(x_->connection, window, XCB_CW_EVENT_MASK, &watch);
        }
    }
    for (std::uint32_t window : watched_) {
        // A window already destroyed answers with an error, which readEvents passes over.
        if (!now.contains(window)) {
            xcb_change_window_attributes(x_->connection, window, XCB_CW_EVENT_MASK, &leave);
        }
    }
    watched_ = std::move(now);
    xcb_flush(x_->connection);
}

void XcbScreens::readEvents() {
    // Cleared first, because readReservations below may queue another drain for events that its
    // own replies pull in. The chain ends once a drain finds nothing that could alter the
    // reservations.
    drainQueued_ = false;
    if (!x_->connection) {
        return;
    }
    const xcb_ewmh_connection_t& ewmh = x_->ewmh;
    bool changed = false;
    // Windows come and go all the time; only a change of what they reserve is told.
    bool reservationsMayDiffer = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(x_->connection)) {
        // The top bit marks an event sent by another client and is masked off. Errors arrive in
        // this loop as type 0, so they match nothing and are just freed.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
            const xcb_atom_t atom = property->atom;
            // On the root, a new work area or window manager is told at once, while a new client
            // list or current desktop only leads to reading the struts again. Other windows matter
            // for their struts and their desktop.
            if (property->window == x_->root) {
                changed =
                    changed || atom == ewmh._NET_WORKAREA || atom == ewmh._NET_SUPPORTING_WM_CHECK;
                reservationsMayDiffer = reservationsMayDiffer || atom == ewmh._NET_CLIENT_LIST ||
                                        atom == ewmh._NET_CURRENT_DESKTOP;
            } else {
                reservationsMayDiffer = reservationsMayDiffer || atom == ewmh._NET_WM_STRUT ||
                                        atom == ewmh._NET_WM_STRUT_PARTIAL ||
                                        atom == ewmh._NET_WM_DESKTOP;
            }
        }
        std::free(event);
    }
    // xcb_poll_for_event returns null both for an empty queue and for a broken connection, so the
    // loop's end alone does not tell which it was.
    if (xcb_connection_has_error(x_->connection)) {
        dropConnection();
        return;
    }
    if (reservationsMayDiffer) {
        std::optional<std::vector<Strut>> now = readReservations();
        // The optionals are compared whole, so a client list that appears or vanishes counts as a
        // change as well.
        if (now != reserved_) {
            reserved_ = std::move(now);
            changed = true;
        }
    }
    if (changed) {
        changedLater();
    }
}

// Replies read on the way may have pulled events into xcb's queue, where the socket notifier
// cannot see them.
void XcbScreens::readEventsLater() {
    if (drainQueued_) {
        return;
    }
    drainQueued_ = true;
    QMetaObject::invokeMethod(this, &XcbScreens::readEvents, Qt::QueuedConnection);
}

std::vector<XcbScreens::Strut> XcbScreens::readStruts(const std::vector<std::uint32_t>& clients,
                                                      std::optional<std::uint32_t> currentDesktop) {
    struct Pending {
        xcb_get_property_cookie_t partial, plain, desktop;
    };
    std::vector<Pending> pending;
    pending.reserve(clients.size());
    // All requests are sent before any reply is awaited, so 50 windows cost about one round trip
    // instead of 150.
    for (std::uint32_t window : clients) {
        pending.push_back({xcb_ewmh_get_wm_strut_partial(&x_->ewmh, window),
                           xcb_ewmh_get_wm_strut(&x_->ewmh, window),
                           xcb_ewmh_get_wm_desktop(&x_->ewmh, window)});
    }
    std::vector<Strut> struts;
    for (const Pending& requests : pending) {
        xcb_ewmh_wm_strut_partial_t partial{};
        xcb_ewmh_get_extents_reply_t plain{};
        std::uint32_t desktop = allDesktops;
        // All three replies are fetched before the window can be skipped, as a reply left unread
        // would stay in xcb's queue.
        const bool hasPartial =
            xcb_ewmh_get_wm_strut_partial_reply(&x_->ewmh, requests.partial, &partial, nullptr);
        const bool hasPlain =
            xcb_ewmh_get_wm_strut_reply(&x_->ewmh, requests.plain, &plain, nullptr);
        const bool placed =
            xcb_ewmh_get_wm_desktop_reply(&x_->ewmh, requests.desktop, &desktop, nullptr);
        // A window on another desktop reserves nothing on this one.
        if (placed && currentDesktop && desktop != allDesktops && desktop != *currentDesktop) {
            continue;
        }
        // The partial strut takes precedence, since it also says which part of the edge is
        // reserved; the plain one is used only in its absence.
        if (hasPartial) {
            struts.push_back(Strut{partial.left, partial.right, partial.top, partial.bottom,
                                   partial.left_start_y, partial.left_end_y, partial.right_start_y,
                                   partial.right_end_y, partial.top_start_x, partial.top_end_x,
                                   partial.bottom_start_x, partial.bottom_end_x});
        } else if (hasPlain) {
            struts.push_back(Strut::wholeEdges(plain.left, plain.right, plain.top, plain.bottom));
        }
    }
    return struts;
}

// No value means that the client list could not be read, while an empty vector means that no
// client reserves anything. screens() falls back to the work area only in the first case.
std::optional<std::vector<XcbScreens::Strut>> XcbScreens::readReservations() {
    const xcb_get_property_cookie_t listCookie = xcb_ewmh_get_client_list(&x_->ewmh, x_->screen);
    const xcb_get_property_cookie_t currentCookie =
        xcb_ewmh_get_current_desktop(&x_->ewmh, x_->screen);
    xcb_ewmh_get_windows_reply_t list{};
    const bool listed = xcb_ewmh_get_client_list_reply(&x_->ewmh, listCookie, &list, nullptr);
    std::uint32_t current = 0;
    const bool hasCurrent =
        xcb_ewmh_get_current_desktop_reply(&x_->ewmh, currentCookie, &current, nullptr);
    readEventsLater();
    if (!listed) {
        return std::nullopt;
    }
    // The windows are copied out because the wipe frees the reply they lie in.
    const std::vector<std::uint32_t> clients(list.windows, list.windows + list.windows_len);
    xcb_ewmh_get_windows_reply_wipe(&list);
    // Watching starts before the struts are read, so a change made after the reading still arrives
    // as an event.
    watchClients(clients);
    return readStruts(clients, hasCurrent ? std::optional(current) : std::nullopt);
}

// Answers nothing without a connection or a live window manager, and screens() then keeps Qt's
// available geometry. A missing work area or client list only leaves that member empty.
std::optional<XcbScreens::Desktop> XcbScreens::readDesktop() {
    if (!ensureConnection()) {
        return std::nullopt;
    }
    xcb_connection_t* connection = x_->connection;
    xcb_ewmh_connection_t* ewmh = &x_->ewmh;
    // Every request goes out before the first reply is read.
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(connection, x_->root);
    const xcb_get_property_cookie_t checkCookie = xcb_ewmh_get_supporting_wm_check(ewmh, x_->root);
    const xcb_get_property_cookie_t workAreaCookie = xcb_ewmh_get_workarea(ewmh, x_->screen);
    const xcb_get_property_cookie_t currentCookie = xcb_ewmh_get_current_desktop(ewmh, x_->screen);
    readEventsLater();

    auto geometry = owned(xcb_get_geometry_reply(connection, geometryCookie, nullptr));
    xcb_window_t check = XCB_NONE;
    const bool announced =
        xcb_ewmh_get_supporting_wm_check_reply(ewmh, checkCookie, &check, nullptr) &&
        check != XCB_NONE;
    xcb_ewmh_get_workarea_reply_t workAreas{};
    const bool hasWorkArea = xcb_ewmh_get_workarea_reply(ewmh, workAreaCookie, &workAreas, nullptr);
    std::uint32_t current = 0;
    const bool hasCurrent =
        xcb_ewmh_get_current_desktop_reply(ewmh, currentCookie, &current, nullptr);

    Desktop desktop;
    if (hasWorkArea) {
        // The work area is listed per desktop: with four entries, current desktop 2 takes entry 2,
        // while 5 or an unknown one takes entry 0. An empty list leaves workArea unset.
        const std::uint32_t index = hasCurrent && current < workAreas.workarea_len ? current : 0;
        if (index < workAreas.workarea_len) {
            const xcb_ewmh_geometry_t& area = workAreas.workarea[index];
            desktop.workArea = QRect(static_cast<int>(area.x), static_cast<int>(area.y),
                                     static_cast<int>(area.width), static_cast<int>(area.height));
        }
        // Wiped here, before the returns below, so that none of them leaks the reply.
        xcb_ewmh_get_workarea_reply_wipe(&workAreas);
    }
    if (!geometry || !announced) {
        return std::nullopt;
    }
    // What a window manager that has gone left behind says nothing: its check window went with
    // it.
    xcb_window_t self = XCB_NONE;
    // A live check window carries the same property naming itself. This also rules out an id that
    // has since passed to some other window.
    if (!xcb_ewmh_get_supporting_wm_check_reply(ewmh, xcb_ewmh_get_supporting_wm_check(ewmh, check),
                                                &self, nullptr) ||
        self != check) {
        return std::nullopt;
    }
    desktop.rootSize = QSize(geometry->width, geometry->height);
    // Read afresh and not stored in reserved_, so readEvents can still notice and tell a change
    // that this reading has already seen.
    desktop.struts = readReservations();
    return desktop;
}

std::vector<Screens::Screen> XcbScreens::screens() {
    const QList<QScreen*> ordered = orderedScreens();
    if (ordered.isEmpty()) {
        return {};
    }
    const ScreenCoordinates convert(ordered.front()->geometry());
    const std::optional<Desktop> desktop = readDesktop();
    std::vector<Screen> result;
    std::set<QString> names;
    for (QScreen* screen : ordered) {
        const QRect pixels = pixelsOf(*screen);
        // Qt's value stands unless the server knows better: struts come first as they are exact
        // per screen, then the work area, which is one rectangle for the whole desktop and is used
        // only where it overlaps the screen.
        QRectF visible = screen->availableGeometry();
        if (desktop && desktop->struts) {
            visible = logicalOf(visibleArea(pixels, desktop->rootSize, *desktop->struts), pixels,
                                *screen);
        } else if (desktop && desktop->workArea && pixels.intersects(*desktop->workArea)) {
            visible = logicalOf(pixels & *desktop->workArea, pixels, *screen);
        }
        // Names tell screens apart; a server that gives two the same, or none, still does.
        const QString given = screen->name().isEmpty() ? QStringLiteral("screen") : screen->name();
        QString name = given;
        // Two screens called "DP-1" become "DP-1" and "DP-1 2", and two without a name "screen"
        // and "screen 2". The suffix follows the order of the list, primary first.
        for (int n = 2; names.contains(name); ++n) {
            name = QStringLiteral("%1 %2").arg(given).arg(n);
        }
        names.insert(name);
        result.push_back(
            Screen{name, convert.fromQt(QRectF(screen->geometry())), convert.fromQt(visible)});
    }
    return result;
}

// The result is in root pixels. Nothing is returned when no window is active or when it vanishes
// between the requests.
std::optional<QPoint> XcbScreens::activeWindowMiddle() {
    if (!ensureConnection()) {
        return std::nullopt;
    }
    xcb_window_t active = XCB_NONE;
    if (!xcb_ewmh_get_active_window_reply(
            &x_->ewmh, xcb_ewmh_get_active_window(&x_->ewmh, x_->screen), &active, nullptr) ||
        active == XCB_NONE) {
        return std::nullopt;
    }
    auto geometry = owned(
        xcb_get_geometry_reply(x_->connection, xcb_get_geometry(x_->connection, active), nullptr));
    if (!geometry) {
        return std::nullopt;
    }
    // A window's own position is relative to its parent, often a frame, so the server translates
    // the middle instead: for 800x600 it is given (400, 300) within the window.
    auto middle = owned(xcb_translate_coordinates_reply(
        x_->connection,
        xcb_translate_coordinates(x_->connection, active, x_->root,
                                  static_cast<int16_t>(geometry->width / 2),
                                  static_cast<int16_t>(geometry->height / 2)),
        nullptr));
    if (!middle) {
        return std::nullopt;
    }
    return QPoint(middle->dst_x, middle->dst_y);
}

// Picks the screen that holds the middle of the active window, so a window across two screens
// counts for the one with its centre. With no such window, or a middle outside every screen, the
// primary screen is the answer.
std::optional<Screens::Screen> XcbScreens::mainScreen() {
    std::vector<Screen> all = screens();
    if (all.empty()) {
        return std::nullopt;
    }
    if (const std::optional<QPoint> middle = activeWindowMiddle()) {
        // screens() lists them in this order.
        const QList<QScreen*> ordered = orderedScreens();
        for (qsizetype i = 0; i < ordered.size() && i < static_cast<qsizetype>(all.size()); ++i) {
            // The middle is in root pixels, so it is compared with the screens' pixels and not
            // with Qt's scaled geometry.
            if (pixelsOf(*ordered[i]).contains(*middle)) {
                return all[static_cast<std::size_t>(i)];
            }
        }
    }
    return all.front();
}

QPointF XcbScreens::pointer() {
    // Uses the same base as screens(), so the point can be compared directly with the rectangles
    // given there.
    return coordinates().fromQtPixel(QCursor::pos());
}

ScreenCoordinates XcbScreens::coordinates() {
    const QList<QScreen*> ordered = orderedScreens();
    // Built anew on each call, so a change of the primary screen or its geometry takes effect at
    // once. Without screens a default-constructed value is returned.
    return ordered.isEmpty() ? ScreenCoordinates() : ScreenCoordinates(ordered.front()->geometry());
}

Screens& Screens::shared() {
    return ServiceContext::current().get<Screens>();
}

std::unique_ptr<Screens> Screens::create(ServiceContext&) {
    return std::make_unique<XcbScreens>();
}

}  // namespace pellora::platform

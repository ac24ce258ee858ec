/*
 * Puts one of the application's own windows on every desktop, keeps it out of the taskbar and
 * pager, and asks the window manager to activate it. Before Qt maps the window the hints are
 * written straight into its properties; once it is mapped the same wishes go out as client
 * messages to the root window. Work with the X server runs over Qt's own connection, looked up
 * anew in each call, so without one the calls do nothing or answer false. Activation also depends
 * on a user time, the later of the last hot key press and the last time noted here.
 */
#include "platform/linux/XcbOwnWindowHints.h"

#include "platform/HotKeyCenter.h"
#include "platform/ServiceContext.h"

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace pellora::platform {

namespace {

// Replies from xcb are allocated with malloc, so they are released with free. A failed request
// gives a null reply, for which the deleter is not run, so callers only test the pointer.
template <class Reply>
std::unique_ptr<Reply, void (*)(void*)> owned(Reply* reply) {
    return {reply, std::free};
}

// _NET_WM_DESKTOP of a window on every desktop.
constexpr std::uint32_t allDesktops = 0xFFFFFFFF;
// The source a request names: an application, not a pager.
constexpr std::uint32_t fromApplication = 1;

// Answers null without a QGuiApplication, on a Qt platform other than X11, or once the connection
// has failed. The connection belongs to Qt, so nothing here may disconnect it.
xcb_connection_t* qtConnection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && !xcb_connection_has_error(connection) ? connection : nullptr;
}

// The screen number $DISPLAY names (":0.1" is screen 1).
int screenNumber() {
    // The dot is searched from the last colon on, so dots in a host name do not count: "a.b:0.1"
    // gives 1, and "a.b:0" gives 0. Text that is not a number after the dot also gives 0.
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.indexOf('.', colon < 0 ? 0 : colon);
    bool ok = false;
    const int number = dot < 0 ? 0 : display.mid(dot + 1).toInt(&ok);
    return ok ? number : 0;
}

// A geometry reply carries the root of the window's screen, so the screen number is not needed. It
// costs a round trip, and a window that no longer exists gives XCB_NONE.
xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window) {
    auto geometry =
        owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    return geometry ? geometry->root : XCB_NONE;
}

}  // namespace

// Only a reference is kept, and activate reads the press time through it, so hotKeys must outlive
// this object.
XcbOwnWindowHints::XcbOwnWindowHints(HotKeyCenter& hotKeys) : hotKeys_(hotKeys) {}

std::uint32_t XcbOwnWindowHints::newer(std::uint32_t a, std::uint32_t b) {
    if (a == 0 || b == 0) {
        return std::max(a, b);
    }
    // The signed difference keeps the order across the wrap: for a = 5 and b = 0xFFFFFFF0, a - b
    // is 21, so a is the later. This holds while the two are less than half the range apart.
    return static_cast<std::int32_t>(a - b) >= 0 ? a : b;
}

std::uint32_t XcbOwnWindowHints::atom(const char* name) {
    const QByteArray key(name);
    if (const auto found = atoms_.constFind(key); found != atoms_.cend()) {
        return *found;
    }
    xcb_connection_t* connection = qtConnection();
    if (!connection) {
        return XCB_NONE;
    }
    auto reply = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr));
    const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
    // A failure is not cached, so a later call asks again. A found atom stays valid for the life
    // of the server and needs no further round trip.
    if (value != XCB_NONE) {
        atoms_.insert(key, value);
    }
    return value;
}

void XcbOwnWindowHints::prepareForMap(QWindow& window) {
    xcb_connection_t* connection = qtConnection();
    if (!connection) {
        return;
    }
    // winId() creates the native window if there is none yet, so the properties can be set before
    // the window is first shown.
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t stateAtom = atom("_NET_WM_STATE");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);

    // Qt keeps the states it finds when it maps, and adds its own.
    std::vector<xcb_atom_t> states;
    if (auto reply = owned(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, id, stateAtom, XCB_ATOM_ATOM, 0, 1024),
            nullptr));
        reply && reply->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        // The length is in bytes and an atom takes four, so 12 bytes are three states. A window
        // without the property answers with format 0 and starts from an empty list.
        states.assign(values, values + xcb_get_property_value_length(reply.get()) / 4);
    }
    for (const char* name :
         {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t state = atom(name);
        // The list replaces the whole property below, so states already there are kept and only
        // missing ones added. Calling this twice therefore adds no duplicates.
        if (state != XCB_NONE && std::find(states.begin(), states.end(), state) == states.end()) {
            states.push_back(state);
        }
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, stateAtom, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.data());
    xcb_flush(connection);
}

void XcbOwnWindowHints::request(std::uint32_t window, const char* type, std::uint32_t a,
                                std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    xcb_connection_t* connection = qtConnection();
    const xcb_window_t root = connection ? rootOf(connection, window) : XCB_NONE;
    if (root == XCB_NONE) {
        return;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(type);
    message.data.data32[0] = a;
    message.data.data32[1] = b;
    message.data.data32[2] = c;
    message.data.data32[3] = d;
    // The window manager selects these two masks on the root window, which is how the message
    // reaches it. Nothing is flushed here; the callers flush once after their last request.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

// Once a window is mapped its states are the window manager's to change, so they are asked for by
// message instead of written. One message carries at most two states, hence the two requests for
// _NET_WM_STATE.
void XcbOwnWindowHints::restateAfterMap(QWindow& window) {
    xcb_connection_t* connection = qtConnection();
    if (!connection) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    constexpr std::uint32_t add = 1;
    request(id, "_NET_WM_DESKTOP", allDesktops, fromApplication);
    request(id, "_NET_WM_STATE", add, atom("_NET_WM_STATE_SKIP_TASKBAR"),
            atom("_NET_WM_STATE_SKIP_PAGER"), fromApplication);
    // Qt's own state for the window, which it too set only before the map.
    const xcb_atom_t above =
        window.flags().testFlag(Qt::WindowStaysOnTopHint) ? atom("_NET_WM_STATE_ABOVE") : XCB_NONE;
    // When the window is not meant to stay on top, above is XCB_NONE, which is 0 and means that
    // there is no second state.
    request(id, "_NET_WM_STATE", add, atom("_NET_WM_STATE_STICKY"), above, fromApplication);
    xcb_flush(connection);
}

void XcbOwnWindowHints::activate(QWindow& window) {
    xcb_connection_t* connection = qtConnection();
    // Without any known user time no request is made, since the window manager weighs the time to
    // decide whether the window may take the focus.
    const std::uint32_t time = newer(hotKeys_.lastPressTime(), notedTime_);
    if (!connection || time == 0) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    // The window manager reads the time from the window Qt names for it, when there is one.
    xcb_window_t timeWindow = id;
    if (auto reply = owned(xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, id, atom("_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW,
                             0, 1),
            nullptr));
        reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) == 4) {
        std::memcpy(&timeWindow, xcb_get_property_value(reply.get()), 4);
    }
    // The user time is written before the activation request on the same connection, so the window
    // manager finds it up to date when it handles the request.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, timeWindow, atom("_NET_WM_USER_TIME"),
                        XCB_ATOM_CARDINAL, 32, 1, &time);

    request(id, "_NET_ACTIVE_WINDOW", fromApplication, time);
    xcb_flush(connection);
}

void XcbOwnWindowHints::noteUserTime(std::uint32_t time) {
    // An older time or 0 leaves the noted time as it was, so calls may come in any order.
    notedTime_ = newer(notedTime_, time);
}

bool XcbOwnWindowHints::compositorActive() {
    xcb_connection_t* connection = qtConnection();
    if (!connection) {
        return false;
    }
    // A compositing manager owns a selection named after its screen, _NET_WM_CM_S0 for screen 0,
    // so having an owner is the sign that one runs.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber());
    const xcb_atom_t selection = atom(name.constData());
    if (selection == XCB_NONE) {
        return false;
    }
    auto owner = owned(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr));
    return owner && owner->owner != XCB_NONE;
}

bool XcbOwnWindowHints::hasInputFocus(QWindow& window) {
    xcb_connection_t* connection = qtConnection();
    if (!connection) {
        return false;
    }
    auto reply =
        owned(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    // The server's focus window must be exactly this one; focus on a child window of it answers
    // false.
    return reply && reply->focus == static_cast<xcb_window_t>(window.winId());
}

OwnWindowHints& OwnWindowHints::shared() {
    return ServiceContext::current().get<OwnWindowHints>();
}

std::unique_ptr<OwnWindowHints> OwnWindowHints::create(ServiceContext& context) {
    return std::make_unique<XcbOwnWindowHints>(context.get<HotKeyCenter>());
}

}  // namespace pellora::platform

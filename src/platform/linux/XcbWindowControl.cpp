#include "platform/linux/XcbWindowControl.h"

#include "platform/ServiceContext.h"

#include <QSocketNotifier>

#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <cstdlib>
#include <cstring>

namespace pellora::platform {

namespace {

bool isWaylandSession() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

template <class Reply>
struct Freed {
    Reply* reply;
    explicit Freed(Reply* r) : reply(r) {}
    ~Freed() { std::free(reply); }
    Freed(const Freed&) = delete;
    Freed& operator=(const Freed&) = delete;
    Reply* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

}  // namespace

struct XcbWindowControl::Connection {
    xcb_connection_t* connection = nullptr;
    int screen = 0;
    xcb_window_t root = XCB_NONE;
    xcb_ewmh_connection_t ewmh{};
    bool ewmhReady = false;
    xcb_atom_t wmState = XCB_NONE;
    xcb_atom_t wmChangeState = XCB_NONE;
    bool resources = false;

    ~Connection() {
        if (ewmhReady) {
            xcb_ewmh_connection_wipe(&ewmh);
        }
        if (connection) {
            xcb_disconnect(connection);
        }
    }

    xcb_atom_t intern(const char* name) const {
        xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
        Freed reply(xcb_intern_atom_reply(connection, cookie, nullptr));
        return reply ? reply->atom : XCB_NONE;
    }
};

XcbWindowControl::XcbWindowControl() : x_(std::make_unique<Connection>()) {
    if (isWaylandSession() || qEnvironmentVariableIsEmpty("DISPLAY")) {
        return;
    }
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection) {
            xcb_disconnect(connection);
        }
        return;
    }
    x_->connection = connection;
    x_->screen = screen;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection, &x_->ewmh);
    x_->ewmhReady = xcb_ewmh_init_atoms_replies(&x_->ewmh, cookies, nullptr) != 0;
    if (!x_->ewmhReady || screen >= x_->ewmh.nb_screens) {
        x_.reset(new Connection);
        return;
    }
    x_->root = x_->ewmh.screens[screen]->root;
    x_->wmState = x_->intern("WM_STATE");
    x_->wmChangeState = x_->intern("WM_CHANGE_STATE");
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(connection, &xcb_res_id);
    x_->resources = res && res->present;

    // Window-list changes arrive as property changes on the root window.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, x_->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    notifier_ =
        new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &XcbWindowControl::readEvents);
}

XcbWindowControl::~XcbWindowControl() {
    delete notifier_;
    notifier_ = nullptr;
}

bool XcbWindowControl::connected() const {
    return x_->connection && !xcb_connection_has_error(x_->connection);
}

void XcbWindowControl::readEvents() {
    drainQueued_ = false;
    if (!connected()) {
        return;
    }
    bool listChanged = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(x_->connection)) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (property->window == x_->root && property->atom == x_->ewmh._NET_CLIENT_LIST) {
                listChanged = true;
            }
        }
        std::free(event);
    }
    if (listChanged) {
        Q_EMIT windowsChanged();
    }
}

// Replies read on the way may have pulled events into xcb's queue, where the socket notifier
// cannot see them.
void XcbWindowControl::readEventsLater() {
    if (drainQueued_) {
        return;
    }
    drainQueued_ = true;
    QMetaObject::invokeMethod(this, &XcbWindowControl::readEvents, Qt::QueuedConnection);
}

bool XcbWindowControl::hasEwmhWindowManager() {
    xcb_window_t check = XCB_NONE;
    if (!xcb_ewmh_get_supporting_wm_check_reply(
            &x_->ewmh, xcb_ewmh_get_supporting_wm_check(&x_->ewmh, x_->root), &check, nullptr) ||
        check == XCB_NONE) {
        return false;
    }
    xcb_window_t self = XCB_NONE;
    const bool confirmed =
        xcb_ewmh_get_supporting_wm_check_reply(
            &x_->ewmh, xcb_ewmh_get_supporting_wm_check(&x_->ewmh, check), &self, nullptr) &&
        self == check;
    readEventsLater();
    return confirmed;
}

bool XcbWindowControl::available() {
    return connected() && !isWaylandSession() && hasEwmhWindowManager();
}

std::vector<XcbWindowControl::Window> XcbWindowControl::clientList() {
    std::vector<Window> result;
    xcb_ewmh_get_windows_reply_t list;
    if (xcb_ewmh_get_client_list_stacking_reply(
            &x_->ewmh, xcb_ewmh_get_client_list_stacking(&x_->ewmh, x_->screen), &list, nullptr) ||
        xcb_ewmh_get_client_list_reply(&x_->ewmh, xcb_ewmh_get_client_list(&x_->ewmh, x_->screen),
                                       &list, nullptr)) {
        result.assign(list.windows, list.windows + list.windows_len);
        xcb_ewmh_get_windows_reply_wipe(&list);
    }
    return result;
}

pid_t XcbWindowControl::pidFromResources(Window window) {
    if (!x_->resources) {
        return 0;
    }
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    Freed reply(xcb_res_query_client_ids_reply(
        x_->connection, xcb_res_query_client_ids(x_->connection, 1, &spec), nullptr));
    if (!reply) {
        return 0;
    }
    for (xcb_res_client_id_value_iterator_t it = xcb_res_query_client_ids_ids_iterator(reply.reply);
         it.rem > 0; xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
            xcb_res_client_id_value_value_length(it.data) >= 1) {
            return static_cast<pid_t>(*xcb_res_client_id_value_value(it.data));
        }
    }
    return 0;
}

std::vector<WindowControl::WindowInfo> XcbWindowControl::windows() {
    if (!available()) {
        return {};
    }
    const std::vector<Window> list = clientList();
    struct Pending {
        xcb_get_property_cookie_t pid, wmClass, netState, wmState;
    };
    std::vector<Pending> pending;
    pending.reserve(list.size());
    for (Window window : list) {
        pending.push_back(
            {xcb_ewmh_get_wm_pid(&x_->ewmh, window), xcb_icccm_get_wm_class(x_->connection, window),
             xcb_ewmh_get_wm_state(&x_->ewmh, window),
             xcb_get_property(x_->connection, 0, window, x_->wmState, x_->wmState, 0, 2)});
    }
    std::vector<WindowInfo> result;
    result.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        WindowInfo info;
        info.window = list[i];
        uint32_t pid = 0;
        if (xcb_ewmh_get_wm_pid_reply(&x_->ewmh, pending[i].pid, &pid, nullptr)) {
            info.pid = static_cast<pid_t>(pid);
        }
        xcb_icccm_get_wm_class_reply_t wmClass;
        if (xcb_icccm_get_wm_class_reply(x_->connection, pending[i].wmClass, &wmClass, nullptr)) {
            info.instanceName = QString::fromLocal8Bit(wmClass.instance_name);
            info.className = QString::fromLocal8Bit(wmClass.class_name);
            xcb_icccm_get_wm_class_reply_wipe(&wmClass);
        }
        xcb_ewmh_get_atoms_reply_t states;
        if (xcb_ewmh_get_wm_state_reply(&x_->ewmh, pending[i].netState, &states, nullptr)) {
            for (uint32_t s = 0; s < states.atoms_len; ++s) {
                if (states.atoms[s] == x_->ewmh._NET_WM_STATE_HIDDEN) {
                    info.minimized = true;
                }
            }
            xcb_ewmh_get_atoms_reply_wipe(&states);
        }
        Freed wmState(xcb_get_property_reply(x_->connection, pending[i].wmState, nullptr));
        if (wmState && xcb_get_property_value_length(wmState.reply) >= 4) {
            const auto* value = static_cast<const uint32_t*>(xcb_get_property_value(wmState.reply));
            if (value[0] == XCB_ICCCM_WM_STATE_ICONIC) {
                info.minimized = true;
            }
        }
        result.push_back(std::move(info));
    }
    for (WindowInfo& info : result) {
        if (info.pid == 0) {
            info.pid = pidFromResources(info.window);
        }
    }
    readEventsLater();
    return result;
}

std::optional<WindowControl::Window> XcbWindowControl::activeWindow() {
    if (!available()) {
        return std::nullopt;
    }
    xcb_window_t active = XCB_NONE;
    const bool ok = xcb_ewmh_get_active_window_reply(
        &x_->ewmh, xcb_ewmh_get_active_window(&x_->ewmh, x_->screen), &active, nullptr);
    readEventsLater();
    if (!ok || active == XCB_NONE) {
        return std::nullopt;
    }
    return active;
}

bool XcbWindowControl::isMinimized(Window window) {
    if (!available()) {
        return false;
    }
    for (const WindowInfo& info : windows()) {
        if (info.window == window) {
            return info.minimized;
        }
    }
    return false;
}

bool XcbWindowControl::minimize(Window window) {
    if (!available()) {
        return false;
    }
    // ICCCM iconify request: WM_CHANGE_STATE with IconicState, sent to the root window.
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = x_->wmChangeState;
    event.data.data32[0] = XCB_ICCCM_WM_STATE_ICONIC;
    xcb_send_event(x_->connection, 0, x_->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    return xcb_flush(x_->connection) > 0;
}

bool XcbWindowControl::unminimize(Window window) {
    if (!available()) {
        return false;
    }
    // ICCCM deiconify: a map request, which the window manager turns into a restore.
    xcb_map_window(x_->connection, window);
    return xcb_flush(x_->connection) > 0;
}

bool XcbWindowControl::raise(Window window) {
    if (!available()) {
        return false;
    }
    xcb_ewmh_request_restack_window(&x_->ewmh, x_->screen, window, XCB_NONE, XCB_STACK_MODE_ABOVE);
    return xcb_flush(x_->connection) > 0;
}

bool XcbWindowControl::activate(Window window) {
    if (!available()) {
        return false;
    }
    // Source "pager": the request stands for the user's own choice.
    xcb_ewmh_request_change_active_window(&x_->ewmh, x_->screen, window,
                                          XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME,
                                          XCB_NONE);
    return xcb_flush(x_->connection) > 0;
}

bool XcbWindowControl::close(Window window) {
    if (!available()) {
        return false;
    }
    xcb_ewmh_request_close_window(&x_->ewmh, x_->screen, window, XCB_CURRENT_TIME,
                                  XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    return xcb_flush(x_->connection) > 0;
}

WindowControl& WindowControl::shared() {
    return ServiceContext::current().get<WindowControl>();
}

std::unique_ptr<WindowControl> WindowControl::create(ServiceContext&) {
    return std::make_unique<XcbWindowControl>();
}

}  // namespace pellora::platform

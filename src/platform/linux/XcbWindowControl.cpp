/*
 * Lists other clients' windows and steers them over an XCB connection. Each query or command first
 * passes through available(), which reconnects if it may and then checks that an EWMH window
 * manager answers; requests on x_ rely on that having returned true. Queries wait for their
 * replies and afterwards queue a drain of events, while commands write a request and do not wait
 * for its outcome. The socket notifier and the queued drain both lead to readEvents(), which turns
 * changes of the client list into windowsChanged() and notices a broken connection.
 */
#include "platform/linux/XcbWindowControl.h"

#include "platform/Log.h"
#include "platform/ServiceContext.h"
#include "platform/linux/ProcessTable.h"
#include "platform/linux/WaylandSession.h"

#include <QSocketNotifier>

#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace pellora::platform {

namespace {

// Owns one XCB reply, which the caller must release with free(). The template argument is deduced
// from the pointer, and copying is barred because two owners would free the same block twice. A
// null reply is a failed request: test with operator bool before using the arrow.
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

const Log& log() {
    static const Log instance(QStringLiteral("com.ostrel.pellora"), QStringLiteral("windows"));
    return instance;
}

QByteArray hostName() {
    // The buffer is zero-filled and gethostname() is told of one byte less than it holds, so the
    // last byte stays 0 and the name ends there even if it was cut short.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return QByteArray(name);
}

// WM_CLIENT_MACHINE against this host's name; host names do not tell case apart.
bool isHost(QByteArray machine, const QByteArray& host) {
    // The property may carry its terminating zero bytes: "Desk\0" is trimmed to "Desk" and then
    // matches the host "desk". An empty host, from a failed gethostname(), matches nothing, so no
    // window then counts as local.
    while (machine.endsWith('\0')) {
        machine.chop(1);
    }
    return !host.isEmpty() && machine.compare(host, Qt::CaseInsensitive) == 0;
}

// Init is nobody's window, and a process of another user is not ours to control.
pid_t ownerOrUnknown(pid_t pid) {
    // 0 stands for an unknown owner. The range test comes first and keeps odd claims away from the
    // process table: a claimed pid of 4294967295 becomes -1 in the caller's cast and ends here as
    // 0.
    return pid > 1 && ProcessTable::owner(pid) == ::getuid() ? pid : 0;
}

// The pid of the client that made the window, as the server knows it from its socket; nothing
// when the server cannot tell (a client from another host, an extension too old).
std::optional<pid_t> clientPid(xcb_connection_t* connection,
                               xcb_res_query_client_ids_cookie_t cookie) {
    Freed reply(xcb_res_query_client_ids_reply(connection, cookie, nullptr));
    if (!reply) {
        return std::nullopt;
    }
    for (xcb_res_client_id_value_iterator_t it = xcb_res_query_client_ids_ids_iterator(reply.reply);
         it.rem > 0; xcb_res_client_id_value_next(&it)) {
        // The value must hold at least one 32-bit word before it is read. It lies inside the
        // reply's memory, so it is copied out before the reply is freed on return.
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
            xcb_res_client_id_value_value_length(it.data) >= 1) {
            return static_cast<pid_t>(*xcb_res_client_id_value_value(it.data));
        }
    }
    return std::nullopt;
}

}  // namespace

// Everything tied to one connection, replaced as a whole. x_ always points to one of these; being
// disconnected is shown by a null `connection`, not by a null x_.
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
        // The EWMH data is wiped only if its set-up succeeded, and before the connection it
        // belongs to is closed. This also cleans up when openConnection() gives up half-way.
        if (ewmhReady) {
            xcb_ewmh_connection_wipe(&ewmh);
        }
        if (connection) {
            xcb_disconnect(connection);
        }
    }

    xcb_atom_t intern(const char* name) const {
        // The 0 asks the server to create the atom if nobody has yet, so XCB_NONE comes back only
        // when the request itself fails.
        xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
        Freed reply(xcb_intern_atom_reply(connection, cookie, nullptr));
        return reply ? reply->atom : XCB_NONE;
    }
};

XcbWindowControl::XcbWindowControl() : x_(std::make_unique<Connection>()) {
    if (isWaylandSession()) {
        return;
    }
    // Under Wayland display_ stays empty, and ensureConnection() then refuses every later call
    // without trying to connect.
    display_ = qgetenv("DISPLAY");
    if (!display_.isEmpty()) {
        openConnection();
    }
}

XcbWindowControl::~XcbWindowControl() {
    // Deleted here and not left to the QObject parent, which would act only after x_ had closed
    // the socket that the notifier still watches.
    delete notifier_;
    notifier_ = nullptr;
}

bool XcbWindowControl::openConnection() {
    // Noted before the attempt, so that failures count towards the reconnect interval too.
    lastAttempt_ = std::chrono::steady_clock::now();
    int screen = 0;
    // The new connection is built aside and moved into x_ only when every step has worked. On an
    // early return its destructor closes it, and x_ stays as it was.
    auto next = std::make_unique<Connection>();
    next->connection = xcb_connect(display_.constData(), &screen);
    // xcb_connect() reports failure through an error state on the object it returns, and even such
    // an object has to be disconnected, which the destructor does.
    if (!next->connection || xcb_connection_has_error(next->connection)) {
        return false;
    }
    xcb_connection_t* connection = next->connection;
    next->screen = screen;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection, &next->ewmh);
    next->ewmhReady = xcb_ewmh_init_atoms_replies(&next->ewmh, cookies, nullptr) != 0;
    // The screen number from $DISPLAY is used as an index just below, so it must lie within the
    // screens that the EWMH set-up found.
    if (!next->ewmhReady || screen >= next->ewmh.nb_screens) {
        return false;
    }
    next->root = next->ewmh.screens[screen]->root;
    next->wmState = next->intern("WM_STATE");
    next->wmChangeState = next->intern("WM_CHANGE_STATE");
    // This reply belongs to xcb's own cache and must not be freed, hence no Freed around it.
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(connection, &xcb_res_id);
    next->resources = res && res->present;

    // Window-list changes arrive as property changes on the root window.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, next->root, XCB_CW_EVENT_MASK, &mask);
    // Requests sit in xcb's buffer until flushed; without this the server might not learn of the
    // event mask until some later call, and changes before then would go unreported.
    xcb_flush(connection);
    if (xcb_connection_has_error(connection)) {
        return false;
    }
    x_ = std::move(next);
    notifier_ =
        new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, &XcbWindowControl::readEvents);
    return true;
}

// A broken connection's socket reads as ready for ever: the notifier goes before anything else,
// or the event loop spins on it.
void XcbWindowControl::dropConnection() {
    if (notifier_) {
        notifier_->setEnabled(false);
        // Deletion is put off because this can run inside the notifier's own activated() signal,
        // by way of readEvents().
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    // Closes the old socket, which the notifier has stopped watching by now, and leaves an empty
    // Connection so that x_ can still be dereferenced.
    x_ = std::make_unique<Connection>();
    lastAttempt_ = std::chrono::steady_clock::now();
    log().warning(QStringLiteral("Lost the connection to the X server at %1: window control is "
                                 "unavailable until it answers again")
                      .arg(QString::fromLocal8Bit(display_)));
    // The server's windows went with it: whoever listed them reads the empty list.
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT windowsChanged(); }, Qt::QueuedConnection);
}

// Connects again on demand, never more often than reconnectInterval, so that a display that is
// gone costs one failed connect now and then instead of a busy loop.
bool XcbWindowControl::ensureConnection() {
    if (display_.isEmpty() || isWaylandSession()) {
        return false;
    }
    if (x_->connection) {
        if (!xcb_connection_has_error(x_->connection)) {
            return true;
        }
        // dropConnection() also resets lastAttempt_, so the call that finds the loss falls into
        // the wait below and returns false. With the loss found at 10 s, a call at 12 s is refused
        // and one at 13 s tries to connect.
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
    // Queued, because this runs in the middle of calls such as windows(); emitting directly would
    // let a listener call back in before the first call is done.
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT windowsChanged(); }, Qt::QueuedConnection);
    return true;
}

// Empties xcb's event queue. However many list changes are waiting, windowsChanged() is emitted
// once, and only after the loop, so a listener may call back into this object. The flag is cleared
// first, so that a drain asked for by such a listener is queued anew.
void XcbWindowControl::readEvents() {
    drainQueued_ = false;
    if (!x_->connection) {
        return;
    }
    bool listChanged = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(x_->connection)) {
        // The top bit marks events that another client sent with SendEvent; masking it off makes
        // both kinds compare equal. Errors of requests without a reply also arrive here, with type
        // 0, and are just freed.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (property->window == x_->root && property->atom == x_->ewmh._NET_CLIENT_LIST) {
                listChanged = true;
            }
        }
        std::free(event);
    }
    // xcb_poll_for_event() returns null both for an empty queue and for a broken connection, so
    // the two are told apart here.
    if (xcb_connection_has_error(x_->connection)) {
        dropConnection();
        return;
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
    // One queued drain serves all the queries made before the event loop gets to it.
    drainQueued_ = true;
    QMetaObject::invokeMethod(this, &XcbWindowControl::readEvents, Qt::QueuedConnection);
}

// Asks twice, since the property on the root window can outlive a window manager that crashed. If
// the root names window 0x400001, that window must exist and name 0x400001 itself. Needs a live
// x_, and waits for the server on each call.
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
    return ensureConnection() && hasEwmhWindowManager();
}

std::vector<XcbWindowControl::Window> XcbWindowControl::clientList() {
    std::vector<Window> result;
    xcb_ewmh_get_windows_reply_t list;
    // The stacking list, bottom window first, is preferred; the plain client list is requested
    // only if that one cannot be read. If both fail the result is empty.
    if (xcb_ewmh_get_client_list_stacking_reply(
            &x_->ewmh, xcb_ewmh_get_client_list_stacking(&x_->ewmh, x_->screen), &list, nullptr) ||
        xcb_ewmh_get_client_list_reply(&x_->ewmh, xcb_ewmh_get_client_list(&x_->ewmh, x_->screen),
                                       &list, nullptr)) {
        // The array belongs to the reply, so it is copied before the wipe.
        result.assign(list.windows, list.windows + list.windows_len);
        xcb_ewmh_get_windows_reply_wipe(&list);
    }
    return result;
}

std::vector<WindowControl::WindowInfo> XcbWindowControl::windows() {
    // From here to the end x_ stays the same object: it is replaced only by way of
    // ensureConnection() and readEvents(), and the drain at the end is merely queued.
    if (!available()) {
        return {};
    }
    const std::vector<Window> list = clientList();
    // Every request goes out before the first reply is read: one round trip for the whole list.
    struct Pending {
        xcb_res_query_client_ids_cookie_t clientIds;
        xcb_get_property_cookie_t pid, machine, wmClass, netState, wmState;
    };
    std::vector<Pending> pending;
    pending.reserve(list.size());
    for (Window window : list) {
        // Without X-Resource clientIds stays zero and is no real request; the reading loop tests
        // the same flag before it uses it.
        Pending requests{};
        if (x_->resources) {
            const xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            requests.clientIds = xcb_res_query_client_ids(x_->connection, 1, &spec);
        }
        requests.pid = xcb_ewmh_get_wm_pid(&x_->ewmh, window);
        requests.machine = xcb_icccm_get_wm_client_machine(x_->connection, window);
        requests.wmClass = xcb_icccm_get_wm_class(x_->connection, window);
        requests.netState = xcb_ewmh_get_wm_state(&x_->ewmh, window);
        // Asks for up to two 32-bit words, of which the first is the ICCCM state. A property of
        // another type yields no bytes and so fails the length test below.
        requests.wmState =
            xcb_get_property(x_->connection, 0, window, x_->wmState, x_->wmState, 0, 2);
        pending.push_back(requests);
    }
    const QByteArray host = hostName();
    std::vector<WindowInfo> result;
    result.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        // A window may vanish between the listing and its replies. Its requests then fail one by
        // one, and it stays in the result with those fields at their defaults.
        WindowInfo info;
        info.window = list[i];
        std::optional<pid_t> serverPid;
        if (x_->resources) {
            serverPid = clientPid(x_->connection, pending[i].clientIds);
        }
        uint32_t claimedPid = 0;
        const bool claimed =
            xcb_ewmh_get_wm_pid_reply(&x_->ewmh, pending[i].pid, &claimedPid, nullptr) != 0;
        bool local = false;
        xcb_icccm_get_text_property_reply_t machine;
        if (xcb_icccm_get_wm_client_machine_reply(x_->connection, pending[i].machine, &machine,
                                                  nullptr)) {
            local = isHost(QByteArray(machine.name, static_cast<int>(machine.name_len)), host);
            xcb_icccm_get_text_property_reply_wipe(&machine);
        }
        // A window's own word is all there is for a client the server cannot name (another
        // host, or a server without X-Resource); from another host its pid means nothing here.
        if (serverPid) {
            // The server's answer is final: if it names pid 1 or another user's process, the pid
            // becomes 0 and the window's own claim is not consulted.
            info.pid = ownerOrUnknown(*serverPid);
        } else if (claimed && local) {
            info.pid = ownerOrUnknown(static_cast<pid_t>(claimedPid));
        }
        xcb_icccm_get_wm_class_reply_t wmClass;
        if (xcb_icccm_get_wm_class_reply(x_->connection, pending[i].wmClass, &wmClass, nullptr)) {
            info.instanceName = QString::fromLocal8Bit(wmClass.instance_name);
            info.className = QString::fromLocal8Bit(wmClass.class_name);
            xcb_icccm_get_wm_class_reply_wipe(&wmClass);
        }
        // Either sign is enough for minimized: the EWMH hidden state here or the ICCCM iconic
        // state below.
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

// Reads the whole window list for one answer, so a caller with many windows does better with
// windows(). A window that is not in the list counts as not minimized.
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
    // xcb_send_event() reads a full 32 bytes, so the unused data words must be zero and not
    // leftovers from the stack.
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = x_->wmChangeState;
    event.data.data32[0] = XCB_ICCCM_WM_STATE_ICONIC;
    // The redirect and notify masks on the root window are what bring the message to the window
    // manager, which listens there.
    xcb_send_event(x_->connection, 0, x_->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // True means that the request was written out, not that the window manager obeyed; the same
    // holds for the commands below.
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
    // With no sibling named, "above" means the top of the whole stack. This asks for no change of
    // focus; activate() does that.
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
    // Asks the window manager to close the window, which leaves the client free to prompt or
    // refuse, so the window may still be there afterwards.
    xcb_ewmh_request_close_window(&x_->ewmh, x_->screen, window, XCB_CURRENT_TIME,
                                  XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    return xcb_flush(x_->connection) > 0;
}

WindowControl& WindowControl::shared() {
    return ServiceContext::current().get<WindowControl>();
}

// Gives an object under Wayland or without a display too; callers learn from available() that it
// cannot act.
std::unique_ptr<WindowControl> WindowControl::create(ServiceContext&) {
    return std::make_unique<XcbWindowControl>();
}

}  // namespace pellora::platform

/*
 * Holds system-wide hot keys by grabbing key combinations on the X server's root window over a
 * connection of its own. Registering turns a keysym and modifiers into keycodes and masks, and
 * grabs each pairing once per state of the lock keys. A socket notifier then drives readEvents(),
 * which filters out auto-repeat, matches presses to the registered keys and emits their ids. A
 * keymap change leads to remap(), a broken connection to dropConnection(). A null connection means
 * hot keys are unavailable, and registering then fails.
 */
#include "platform/linux/XcbHotKeyCenter.h"

#include "platform/Log.h"
#include "platform/ServiceContext.h"
#include "platform/linux/WaylandSession.h"

#include <QSocketNotifier>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace pellora::platform {

namespace {

const Log& log() {
    // Made at the first call, so it does not depend on the order in which static objects are
    // initialised.
    static const Log instance(QStringLiteral("com.ostrel.pellora"), QStringLiteral("hotkeys"));
    return instance;
}

}  // namespace

XcbHotKeyCenter::XcbHotKeyCenter() {
    const QByteArray display = qgetenv("DISPLAY");
    if (isWaylandSession() || display.isEmpty()) {
        return;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display.constData(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect() returns an object even when it fails, and that still has to be released.
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The display string may name a screen: ":0.1" gives 1, so one step is taken. If the server
    // has fewer screens, the iterator runs out and hot keys stay off.
    for (int i = 0; i < screenNumber && screens.rem; ++i) {
        xcb_screen_next(&screens);
    }
    if (!screens.rem) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    root_ = screens.data->root;
    symbols_ = xcb_key_symbols_alloc(connection_);
    // Needs the symbol table allocated just above, since it looks up the keysyms of the modifier
    // keys.
    readModifierMasks();
    notifier_ =
        new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &XcbHotKeyCenter::readEvents);
}

XcbHotKeyCenter::~XcbHotKeyCenter() {
    // The notifier watches the connection's socket, so it has to go before xcb_disconnect() closes
    // that.
    delete notifier_;
    if (symbols_) {
        xcb_key_symbols_free(symbols_);
    }
    // The server lets go of every grab of the connection as it closes.
    if (connection_) {
        xcb_disconnect(connection_);
    }
}

// Which of Mod1..Mod5 carry Alt, Super, Num Lock and Scroll Lock differs between keymaps.
void XcbHotKeyCenter::readModifierMasks() {
    altMask_ = superMask_ = numLockMask_ = scrollLockMask_ = 0;
    xcb_get_modifier_mapping_reply_t* reply =
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
    if (reply) {
        const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        // The reply is a flat table of eight rows, in the order Shift, Lock, Control, Mod1 to
        // Mod5, with perModifier keycodes each. A Num Lock key found in row 4 gives the mask 1 <<
        // 4 = 16, which is Mod2. A keycode of 0 is an unused slot.
        for (int modifier = 0; modifier < 8; ++modifier) {
            const auto mask = static_cast<std::uint16_t>(1u << modifier);
            for (int k = 0; k < perModifier; ++k) {
                const xcb_keycode_t keycode = keycodes[modifier * perModifier + k];
                if (keycode == 0) {
                    continue;
                }
                // A modifier key may carry its keysym only in a shifted or second-group column, so
                // the first four are all searched.
                for (int column = 0; column < 4; ++column) {
                    const xcb_keysym_t keysym =
                        xcb_key_symbols_get_keysym(symbols_, keycode, column);
                    if (keysym == XK_Alt_L || keysym == XK_Alt_R) {
                        altMask_ |= mask;
                    } else if (keysym == XK_Super_L || keysym == XK_Super_R) {
                        superMask_ |= mask;
                    } else if (keysym == XK_Num_Lock) {
                        numLockMask_ |= mask;
                    } else if (keysym == XK_Scroll_Lock) {
                        scrollLockMask_ |= mask;
                    }
                }
            }
        }
        std::free(reply);
    }
    // Alt and Super fall back to their customary masks when the reply or the key is missing. The
    // lock masks stay 0 instead, which lockCombinations() skips.
    if (!altMask_) {
        altMask_ = XCB_MOD_MASK_1;
    }
    if (!superMask_) {
        superMask_ = XCB_MOD_MASK_4;
    }
}

std::uint16_t XcbHotKeyCenter::maskOf(unsigned modifiers) const {
    std::uint16_t mask = 0;
    if (modifiers & Shift) {
        mask |= XCB_MOD_MASK_SHIFT;
    }
    if (modifiers & Control) {
        mask |= XCB_MOD_MASK_CONTROL;
    }
    if (modifiers & Alt) {
        mask |= altMask_;
    }
    if (modifiers & Super) {
        mask |= superMask_;
    }
    return mask;
}

// Every on/off state of the three lock keys (a lock sharing another's mask counts once).
std::vector<std::uint16_t> XcbHotKeyCenter::lockCombinations() const {
    std::vector<std::uint16_t> combinations{0};
    for (const std::uint16_t lock :
         {static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK), numLockMask_, scrollLockMask_}) {
        if (!lock) {
            continue;
        }
        // The count is taken before the loop because the loop appends to the same vector. With
        // Caps Lock on 2 and Num Lock on 16 the list grows from {0} to {0, 2} to {0, 2, 16, 18}; a
        // Scroll Lock on a mask of its own would double it to eight.
        const std::size_t count = combinations.size();
        for (std::size_t i = 0; i < count; ++i) {
            const auto with = static_cast<std::uint16_t>(combinations[i] | lock);
            if (std::find(combinations.begin(), combinations.end(), with) == combinations.end()) {
                combinations.push_back(with);
            }
        }
    }
    return combinations;
}

bool XcbHotKeyCenter::registerHotKey(int id, std::uint32_t keysym, unsigned modifiers) {
    if (!connection_) {
        return false;
    }
    HotKey hotKey{id, keysym, modifiers, {}};
    if (!grab(hotKey)) {
        return false;
    }
    // Nothing refuses a repeated id or combination. When two entries match the same press, the one
    // registered first gets it.
    hotKeys_.push_back(std::move(hotKey));
    return true;
}

// All or nothing: when any grab of the key is refused, the ones made for it are let go.
bool XcbHotKeyCenter::grab(HotKey& hotKey) {
    // Cleared because remap() calls this again for keys that already hold the keycodes of the old
    // keymap.
    hotKey.keycodes.clear();
    if (xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(symbols_, hotKey.keysym)) {
        // One keysym may sit on several keys, and the list may name a key more than once. It ends
        // with XCB_NO_SYMBOL and belongs to the caller, hence the free() below.
        for (xcb_keycode_t* k = keycodes; *k != XCB_NO_SYMBOL; ++k) {
            if (std::find(hotKey.keycodes.begin(), hotKey.keycodes.end(), *k) ==
                hotKey.keycodes.end()) {
                hotKey.keycodes.push_back(*k);
            }
        }
        std::free(keycodes);
    }
    if (hotKey.keycodes.empty()) {
        return false;
    }
    std::vector<xcb_void_cookie_t> cookies;
    // The server matches a grab against the exact modifier state, so a key on two keycodes with
    // four lock states takes eight grabs. All requests are sent before the first answer is
    // awaited, which saves a round trip for each.
    for (const Combination& combination : combinationsOf(hotKey)) {
        cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, combination.second,
                                               combination.first, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
    }
    // BadAccess: another client holds the combination.
    bool taken = false;
    // Goes on after a refusal, so that the answer to each checked request is collected and its
    // error freed.
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            taken = true;
            std::free(error);
        }
    }
    if (taken) {
        ungrab(hotKey);
        xcb_flush(connection_);
        return false;
    }
    // On a broken connection xcb_request_check() returns no error, which would otherwise pass for
    // success.
    return !xcb_connection_has_error(connection_);
}

std::vector<XcbHotKeyCenter::Combination> XcbHotKeyCenter::combinationsOf(
    const HotKey& hotKey) const {
    std::vector<Combination> combinations;
    // Computed from the current masks and the stored keycodes. It therefore names the grabs
    // actually held only as long as neither has changed since grab(), which is why remap()
    // collects the old set first.
    const std::uint16_t mask = maskOf(hotKey.modifiers);
    for (const std::uint8_t keycode : hotKey.keycodes) {
        for (const std::uint16_t locks : lockCombinations()) {
            combinations.emplace_back(keycode, static_cast<std::uint16_t>(mask | locks));
        }
    }
    return combinations;
}

// Ungrabbing releases only this connection's grabs, so a combination another client holds is
// left alone.
void XcbHotKeyCenter::ungrab(const HotKey& hotKey) {
    for (const Combination& combination : combinationsOf(hotKey)) {
        xcb_ungrab_key(connection_, combination.first, root_, combination.second);
    }
}

void XcbHotKeyCenter::readEvents() {
    if (!connection_) {
        return;
    }
    // One wake-up of the notifier may stand for several events, so the queue is emptied each time.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The top bit only marks events sent by another client and is no part of the type.
        switch (event->response_type & 0x7f) {
            case XCB_KEY_PRESS: {
                auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
                handlePress(press->detail, press->state, press->time);
                break;
            }
            case XCB_KEY_RELEASE: {
                auto* release = reinterpret_cast<xcb_key_release_event_t*>(event);
                down_[release->detail] = false;
                // Remembered for handlePress(): auto-repeat arrives as a release and a press with
                // the same time. The signal below goes out for each release that arrives, those of
                // auto-repeat included.
                releasedAt_[release->detail] = release->time;
                Q_EMIT releasedWhileHeld();
                break;
            }
            case XCB_MAPPING_NOTIFY: {
                auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
                // Pointer button changes do not touch the keymap. For the others the symbol table
                // has to be refreshed first, because remap() looks up keycodes and modifiers in
                // it.
                if (mapping->request != XCB_MAPPING_POINTER) {
                    xcb_refresh_keyboard_mapping(symbols_, mapping);
                    remap();
                }
                break;
            }
            default:
                break;
        }
        std::free(event);
    }
    // xcb_poll_for_event() returns null both for an empty queue and for a broken connection; this
    // tells them apart.
    if (xcb_connection_has_error(connection_)) {
        dropConnection();
    }
}

void XcbHotKeyCenter::handlePress(std::uint8_t keycode, std::uint16_t state, std::uint32_t time) {
    // A repeat: the key never went up, or went up at this very time.
    const bool repeat =
        down_[keycode] || (releasedAt_.contains(keycode) && releasedAt_[keycode] == time);
    down_[keycode] = true;
    if (repeat) {
        return;
    }
    const auto locks =
        static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLockMask_ | scrollLockMask_);
    // Drops the lock bits and whatever lies above the eight modifiers, such as held mouse buttons.
    // With Num Lock on 16, a state of 20 becomes 4, which equals the mask of Control alone.
    const auto modifiers = static_cast<std::uint16_t>(state & ~locks & 0xff);
    for (const HotKey& hotKey : hotKeys_) {
        if (maskOf(hotKey.modifiers) == modifiers &&
            std::find(hotKey.keycodes.begin(), hotKey.keycodes.end(), keycode) !=
                hotKey.keycodes.end()) {
            // Set before the signal, so that a slot reading it sees the time of this press.
            lastPressTime_ = time;
            Q_EMIT pressed(hotKey.id);
            return;
        }
    }
}

// The same keysyms may sit on other keys, and the lock keys on other masks, after a keymap
// change. The new grabs come first and only what is no longer wanted is let go, so that a press
// arriving meanwhile is not lost (xdotool changes the keymap just before it types). A key lost
// to another client now stays registered and simply stops arriving.
void XcbHotKeyCenter::remap() {
    // Gathered over all hot keys, so a combination that one key gives up and another takes over is
    // not released. It has to be complete before readModifierMasks() changes the masks it is
    // computed from.
    std::set<Combination> before;
    for (const HotKey& hotKey : hotKeys_) {
        for (const Combination& combination : combinationsOf(hotKey)) {
            before.insert(combination);
        }
    }
    readModifierMasks();
    std::set<Combination> after;
    for (HotKey& hotKey : hotKeys_) {
        if (!grab(hotKey)) {
            log().warning(QStringLiteral("Could not hold hot key %1 again after a keymap change")
                              .arg(hotKey.id));
            // Its combinations stay out of the new set, so the loop below lets go of its old grabs
            // unless another key wants them.
            continue;
        }
        for (const Combination& combination : combinationsOf(hotKey)) {
            after.insert(combination);
        }
    }
    for (const Combination& combination : before) {
        // If a key moves from keycode 38 to 24, only the combinations on 38 are released here.
        // Those in both sets stay held throughout.
        if (!after.contains(combination)) {
            xcb_ungrab_key(connection_, combination.first, root_, combination.second);
        }
    }
    xcb_flush(connection_);
}

// A broken connection's socket reads as ready for ever: the notifier goes first, or the event
// loop spins on it. The grabs went with the connection.
void XcbHotKeyCenter::dropConnection() {
    if (notifier_) {
        notifier_->setEnabled(false);
        // Deleted later and not at once, because this runs inside the notifier's own activated
        // signal.
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    log().warning(QStringLiteral("Lost the connection to the X server: hot keys are off"));
    hotKeys_.clear();
    if (symbols_) {
        xcb_key_symbols_free(symbols_);
        // Nulled, like the connection below, so that the destructor does not release it again.
        symbols_ = nullptr;
    }
    xcb_disconnect(connection_);
    // From here on registerHotKey() returns false and readEvents() returns at once; nothing here
    // connects again.
    connection_ = nullptr;
}

HotKeyCenter& HotKeyCenter::shared() {
    return ServiceContext::current().get<HotKeyCenter>();
}

// Hands out an object even when there is no usable X server; callers learn of that when
// registerHotKey() returns false.
std::unique_ptr<HotKeyCenter> HotKeyCenter::create(ServiceContext&) {
    return std::make_unique<XcbHotKeyCenter>();
}

}  // namespace pellora::platform

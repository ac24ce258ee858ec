#pragma once

#include "platform/HotKeyCenter.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;
struct _XCBKeySymbols;

namespace pellora::platform {

// Hot keys as passive key grabs on the root window of the X server named by $DISPLAY, over a
// connection of its own. Each combination is grabbed with every state of Caps Lock, Num Lock
// and Scroll Lock, so a lit lock key does not swallow it. Without an X server, or under
// Wayland (where a grab on XWayland's root sees only X clients' keys), nothing is held and
// every registration answers false. A keymap change grabs the same keysyms again.
class XcbHotKeyCenter : public HotKeyCenter {
    Q_OBJECT
public:
    XcbHotKeyCenter();
    ~XcbHotKeyCenter() override;

    bool registerHotKey(int id, std::uint32_t keysym, unsigned modifiers) override;
    std::uint32_t lastPressTime() const override { return lastPressTime_; }

private:
    struct HotKey {
        int id;
        std::uint32_t keysym;
        unsigned modifiers;
        std::vector<std::uint8_t> keycodes;
    };

    // A keycode and the full modifier state it is grabbed with.
    using Combination = std::pair<std::uint8_t, std::uint16_t>;

    bool grab(HotKey& hotKey);
    std::vector<Combination> combinationsOf(const HotKey& hotKey) const;
    void ungrab(const HotKey& hotKey);
    void readModifierMasks();
    std::uint16_t maskOf(unsigned modifiers) const;
    std::vector<std::uint16_t> lockCombinations() const;
    void readEvents();
    void handlePress(std::uint8_t keycode, std::uint16_t state, std::uint32_t time);
    void remap();
    void dropConnection();

    xcb_connection_t* connection_ = nullptr;
    _XCBKeySymbols* symbols_ = nullptr;
    std::uint32_t root_ = 0;
    QSocketNotifier* notifier_ = nullptr;
    std::vector<HotKey> hotKeys_;
    std::uint16_t altMask_ = 0;
    std::uint16_t superMask_ = 0;
    std::uint16_t numLockMask_ = 0;
    std::uint16_t scrollLockMask_ = 0;
    std::uint32_t lastPressTime_ = 0;
    // Keys down now, and when each was last released: X sends a held key's repeats as a
    // release and a press at the same server time.
    std::map<std::uint8_t, bool> down_;
    std::map<std::uint8_t, std::uint32_t> releasedAt_;
};

}  // namespace pellora::platform

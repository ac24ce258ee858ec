#pragma once

#include <QObject>

#include <cstdint>
#include <memory>

namespace pellora {
class ServiceContext;
}

namespace pellora::platform {

// System-wide key combinations held by this process. A key registered here reaches the process
// whichever window has the focus; the grabs end with the object. Main thread only.
class HotKeyCenter : public QObject {
    Q_OBJECT
public:
    enum Modifier : unsigned {
        Shift = 1u << 0,
        Control = 1u << 1,
        Alt = 1u << 2,
        Super = 1u << 3,
    };

    ~HotKeyCenter() override = default;

    // Holds `keysym` (an X keysym, e.g. XK_1) with exactly `modifiers` (Modifier flags), whatever
    // the lock keys, under `id`. False when another client holds the combination or no key
    // produces the keysym; nothing of it stays held then.
    virtual bool registerHotKey(int id, std::uint32_t keysym, unsigned modifiers) = 0;
    // The window system's time of the last press (X server milliseconds), 0 before the first.
    virtual std::uint32_t lastPressTime() const = 0;

    static HotKeyCenter& shared();
    static std::unique_ptr<HotKeyCenter> create(ServiceContext& context);

Q_SIGNALS:
    // A registered combination was pressed; auto-repeat does not send it again.
    void pressed(int id);
    // A key went up while one of the combinations held the keyboard. None of the process's
    // windows saw it go, so a modifier key may be up now without them having been told.
    void releasedWhileHeld();
};

}  // namespace pellora::platform

/*
 * Logs each registration attempt, refused or not, but holds only accepted ids, and only held ids
 * can be pressed.
 */
#include "fakes/FakeHotKeyCenter.h"

namespace pellora::test {

bool FakeHotKeyCenter::registerHotKey(int id, std::uint32_t keysym, unsigned modifiers) {
    const bool accepted = !refused_.contains(id);
    registrations_.push_back(Registration{id, keysym, modifiers, accepted});
    if (accepted) {
        held_.insert(id);
    }
    return accepted;
}

bool FakeHotKeyCenter::press(int id, std::uint32_t time) {
    if (!held_.contains(id)) {
        return false;
    }
    // Stored before the signal so that a slot calling lastPressTime() gets this press's time.
    lastPressTime_ = time;
    Q_EMIT pressed(id);
    return true;
}

}  // namespace pellora::test

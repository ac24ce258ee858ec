#pragma once

#include "platform/HotKeyCenter.h"

#include <set>
#include <vector>

namespace pellora::test {

// Hot keys without a window system. Ids marked with refuse() are taken by someone else; press()
// sends a registered id's press as the window system would.
class FakeHotKeyCenter : public platform::HotKeyCenter {
    Q_OBJECT
public:
    struct Registration {
        int id;
        std::uint32_t keysym;
        unsigned modifiers;
        bool accepted;
        bool operator==(const Registration&) const = default;
    };

    void refuse(int id) { refused_.insert(id); }
    // Emits pressed(id) at `time` when `id` is registered; false otherwise.
    bool press(int id, std::uint32_t time);
    // Every attempt, in order.
    const std::vector<Registration>& registrations() const { return registrations_; }

    bool registerHotKey(int id, std::uint32_t keysym, unsigned modifiers) override;
    std::uint32_t lastPressTime() const override { return lastPressTime_; }

private:
    std::set<int> refused_;
    std::set<int> held_;
    std::vector<Registration> registrations_;
    std::uint32_t lastPressTime_ = 0;
};

}  // namespace pellora::test

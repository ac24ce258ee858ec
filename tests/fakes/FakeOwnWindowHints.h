/*
 * Logs the three window requests in one list, so a test can check their order across kinds and
 * windows. The answers about the compositor and input focus are plain fields the test sets
 * beforehand.
 */
#pragma once

#include "platform/OwnWindowHints.h"

#include <vector>

namespace pellora::test {

// Records what was asked of the window manager.
class FakeOwnWindowHints : public platform::OwnWindowHints {
public:
    enum class Call { prepareForMap, restateAfterMap, activate };

    void prepareForMap(QWindow& window) override {
        calls.push_back({Call::prepareForMap, &window});
    }
    void restateAfterMap(QWindow& window) override {
        calls.push_back({Call::restateAfterMap, &window});
    }
    void activate(QWindow& window) override { calls.push_back({Call::activate, &window}); }
    void noteUserTime(std::uint32_t time) override { notedTime = time; }
    bool compositorActive() override { return compositor; }
    bool hasInputFocus(QWindow&) override { return inputFocus; }

    struct Record {
        Call call;
        // Not owned; records compare it by address, so it identifies a window without keeping it
        // alive.
        QWindow* window;
        bool operator==(const Record&) const = default;
    };
    std::vector<Record> calls;
    // Holds only the latest time and leaves no entry in calls.
    std::uint32_t notedTime = 0;
    bool compositor = true;
    bool inputFocus = false;
};

}  // namespace pellora::test

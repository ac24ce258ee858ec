#pragma once

#include "platform/OwnWindowHints.h"

#include <QByteArray>
#include <QHash>

#include <cstdint>

namespace pellora::platform {

class HotKeyCenter;

// The hints on Qt's own connection to the X server, so they are ordered with Qt's requests for
// the same window: the states go out before Qt's map request, the activation after it.
class XcbOwnWindowHints : public OwnWindowHints {
public:
    explicit XcbOwnWindowHints(HotKeyCenter& hotKeys);

    void prepareForMap(QWindow& window) override;
    void restateAfterMap(QWindow& window) override;
    void activate(QWindow& window) override;
    void noteUserTime(std::uint32_t time) override;
    bool compositorActive() override;
    bool hasInputFocus(QWindow& window) override;

    // The later of two X server times, which wrap around every 49 days; 0 is "no time".
    static std::uint32_t newer(std::uint32_t a, std::uint32_t b);

private:
    std::uint32_t atom(const char* name);
    // A client message about `window` to the window manager.
    void request(std::uint32_t window, const char* type, std::uint32_t a, std::uint32_t b = 0,
                 std::uint32_t c = 0, std::uint32_t d = 0);

    HotKeyCenter& hotKeys_;
    std::uint32_t notedTime_ = 0;
    QHash<QByteArray, std::uint32_t> atoms_;
};

}  // namespace pellora::platform

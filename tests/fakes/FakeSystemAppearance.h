#pragma once

#include "platform/SystemAppearance.h"

namespace pellora::test {

// A desktop whose preference the test sets; each set announces a change, as the desktop does.
class FakeSystemAppearance : public platform::SystemAppearance {
    Q_OBJECT
public:
    explicit FakeSystemAppearance(platform::ColorScheme scheme = platform::ColorScheme::light)
        : scheme_(scheme) {}

    platform::ColorScheme colorScheme() const override { return scheme_; }

    void setColorScheme(platform::ColorScheme scheme) {
        scheme_ = scheme;
        Q_EMIT changed();
    }

private:
    platform::ColorScheme scheme_;
};

}  // namespace pellora::test

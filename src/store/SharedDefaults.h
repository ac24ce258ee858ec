#pragma once

#include "platform/UserDefaults.h"

#include <QLatin1String>

#include <memory>

namespace pellora {

class ServiceContext;

// Keys of the shared suite and what readers take when a key is absent.
namespace keys {
// Text: "system", "light" or "dark"; absent reads as "system".
inline constexpr QLatin1String panelTheme{"panelTheme"};
// Boolean, registered true at start-up.
inline constexpr QLatin1String glassyStyle{"glassyStyle"};
// Integer, 0 or more; 0 = automatic. Absent reads as 0.
inline constexpr QLatin1String popupColumns{"popupColumns"};
// Integer, 0 or more; 0 = unlimited. Absent reads as 0.
inline constexpr QLatin1String popupMaxRows{"popupMaxRows"};
// Boolean, registered true.
inline constexpr QLatin1String popupShowsTitles{"popupShowsTitles"};
// Text: "dockCenter" or "dockIcon"; absent reads as "dockCenter".
inline constexpr QLatin1String popupAnchor{"popupAnchor"};
// Boolean, registered true.
inline constexpr QLatin1String popupShowsMostUsed{"popupShowsMostUsed"};
}  // namespace keys

// Name of the suite that the main program and every standalone group application share.
inline constexpr QLatin1String sharedSuiteName{"com.pellora.shared"};

// The shared preferences suite, opened once per process; the standard defaults when the suite
// cannot be opened.
class SharedDefaults {
public:
    explicit SharedDefaults(platform::UserDefaultsCenter& center);

    platform::UserDefaults& defaults() { return *defaults_; }

    static std::unique_ptr<SharedDefaults> create(ServiceContext& context);

private:
    std::shared_ptr<platform::UserDefaults> suite_;
    platform::UserDefaults* defaults_;
};

platform::UserDefaults& sharedDefaults();

}  // namespace pellora

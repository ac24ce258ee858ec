#pragma once

#include "store/PopupAnchor.h"

#include <cstdint>

namespace pellora {

// One group's popup options: its overrides where it has them, else the global settings.
struct PopupOptions {
    std::int64_t columns = 0;  // 0 or less: the grid sizes itself
    std::int64_t maxRows = 0;  // 0 or less: no limit
    bool showsTitles = true;
    PopupAnchor anchor = PopupAnchor::dockCenter;

    bool operator==(const PopupOptions&) const = default;
};

}  // namespace pellora

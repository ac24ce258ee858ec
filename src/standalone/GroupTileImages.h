#pragma once

#include "store/AppGroup.h"

#include <QImage>

#include <functional>
#include <optional>

namespace pellora {

// A group's tile as a square image of `size` pixels; nothing when it cannot be drawn.
using GroupTileImageSource =
    std::function<std::optional<QImage>(const AppGroup& group, double size)>;

// Where the program's standalone builder takes its tiles from.
GroupTileImageSource groupTileImages();

}  // namespace pellora

#include "standalone/GroupTileImages.h"

namespace pellora {

GroupTileImageSource groupTileImages() {
    // The tile drawing is not part of this build yet: no image, so a build stops at the icon.
    return [](const AppGroup&, double) -> std::optional<QImage> { return std::nullopt; };
}

}  // namespace pellora

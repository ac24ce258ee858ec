/*
 * Supplies standalone builds with group tiles by forwarding each request to the shell's icon
 * provider.
 */
#include "standalone/GroupTileImages.h"

#include "shell/GroupIconProvider.h"

namespace pellora {

GroupTileImageSource groupTileImages() {
    return
        [](const AppGroup& group, double size) { return GroupIconProvider::cgImage(group, size); };
}

}  // namespace pellora

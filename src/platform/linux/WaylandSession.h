#pragma once

namespace pellora::platform {

// Whether the desktop session is a Wayland one. There XWayland would answer X requests for only
// a part of the windows and keys, so the X11 forms stay unavailable.
bool isWaylandSession();

}  // namespace pellora::platform

/*
 * Decides from the environment alone: a non-empty WAYLAND_DISPLAY suffices, as does a "wayland"
 * session type.
 */
#include "platform/linux/WaylandSession.h"

#include <QString>

namespace pellora::platform {

bool isWaylandSession() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

}  // namespace pellora::platform

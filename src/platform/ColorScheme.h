#pragma once

namespace pellora::platform {

// A window's colour scheme; never "follow the system": that is resolved to one of these.
enum class ColorScheme { light, dark };

}  // namespace pellora::platform

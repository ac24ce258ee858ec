#pragma once

#include <QLatin1String>

namespace pellora::platform {

// Posted on NotificationCenter by the application delegate once launching has finished
// (its start-up steps have run), for services that re-read settings then.
inline constexpr QLatin1String applicationDidFinishLaunchingNotification{
    "applicationDidFinishLaunching"};

}  // namespace pellora::platform

#pragma once

#include <QString>

#include <optional>

namespace pellora::platform {

// The session-bus name an application with this bundle identifier owns: "-" becomes "_", and an
// element that begins with a digit gets a leading "_" (a standalone copy's identifier ends in its
// group's UUID). Nothing when the identifier cannot become a valid bus name (an empty element,
// one element only, a character other than ASCII letters, digits, "-" and "_", or too long).
std::optional<QString> dbusNameForBundleIdentifier(const QString& bundleIdentifier);

}  // namespace pellora::platform

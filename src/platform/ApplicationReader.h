#pragma once

#include "platform/PropertyList.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace pellora {
class ServiceContext;
}

namespace pellora::platform {

// What an application file says about itself.
struct ApplicationInfo {
    QString bundleIdentifier;  // never empty
    // The display name and the plain name as the file holds them ("CFBundleDisplayName" and
    // "CFBundleName" of a bundle's Info.plist; a desktop entry has only a name). A value may be
    // present without being text.
    std::optional<PropertyList> displayName;
    std::optional<PropertyList> name;
};

// Reads an application from its file: a bundle folder, or a freedesktop desktop entry.
class ApplicationReader {
public:
    virtual ~ApplicationReader() = default;

    // Nothing when the URL is not a local application file, or the application has no
    // identifier. A malformed file is no application.
    virtual std::optional<ApplicationInfo> readApplication(const QUrl& url) const = 0;

    static ApplicationReader& shared();
    static std::unique_ptr<ApplicationReader> create(ServiceContext& context);
};

}  // namespace pellora::platform

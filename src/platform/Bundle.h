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

// An application bundle: a folder `Name.app` holding `Contents/Info.plist`,
// `Contents/MacOS/<executable>` and `Contents/Resources/`. A bare executable outside such a
// folder is a bundle without an Info.plist: its folder is the executable's, and it has no
// identifier.
class Bundle {
public:
    // Opens the bundle at a folder path. Nothing when the folder does not exist.
    // An unreadable or malformed Info.plist reads as an empty one.
    static std::optional<Bundle> open(const QString& path);

    // The bundle a running executable belongs to.
    static Bundle forExecutable(const QString& executablePath);

    // An in-memory bundle, for tests and for callers that already hold the values.
    Bundle(QString path, PropertyList::Dictionary info, QString executablePath = {});

    std::optional<QString> bundleIdentifier() const;
    QUrl bundleURL() const;
    QString bundlePath() const { return path_; }
    // A value of Info.plist.
    std::optional<PropertyList> object(const QString& infoDictionaryKey) const;
    const PropertyList::Dictionary& infoDictionary() const { return info_; }
    // `Contents/Resources/<resource>.<extension>` (the bundle folder itself for a bare
    // executable) when that file exists. An empty extension means none.
    std::optional<QUrl> url(const QString& resource, const QString& extension) const;
    QString resourcePath() const;
    std::optional<QUrl> executableURL() const;

    // The bundle of the running process, as the process's service context holds it.
    static const Bundle& main();

private:
    QString path_;
    PropertyList::Dictionary info_;
    QString executablePath_;
    bool isBareExecutable_ = false;
};

// The running process's bundle, found from /proc/self/exe (never from argv). Tests install one.
class MainBundle {
public:
    explicit MainBundle(Bundle bundle) : bundle_(std::move(bundle)) {}
    const Bundle& bundle() const { return bundle_; }

    static std::unique_ptr<MainBundle> create(ServiceContext& context);

private:
    Bundle bundle_;
};

// Prefix of the bundle identifier of a standalone group application.
inline constexpr const char* agentBundleIdentifierPrefix = "com.pellora.agent.";

// Whether an identifier is that of a standalone group application (case-sensitive prefix test).
bool isAgentBundleIdentifier(const std::optional<QString>& bundleIdentifier);

// Whether this process runs as a standalone group application. Evaluated afresh at every call.
bool isAgentProcess();

}  // namespace pellora::platform

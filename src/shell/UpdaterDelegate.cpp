/*
 * Answers the update engine's two questions from the command line, the bundle's properties and the
 * stored defaults. A feed override wins outright; otherwise a new enough system gets a modern feed
 * on the bundle feed's own host. The statistics parameters depend on the user's setting and carry
 * an install identifier that is made on first need and then reused.
 */
#include "shell/UpdaterDelegate.h"

#include "platform/UserDefaults.h"
#include "store/UuidText.h"

#include <QUuid>

namespace pellora {

UpdaterDelegate::UpdaterDelegate(platform::Bundle bundle, platform::UserDefaults& defaults,
                                 QString systemVersion)
    : bundle_(std::move(bundle)), defaults_(defaults), systemVersion_(std::move(systemVersion)) {}

std::optional<QString> UpdaterDelegate::feedURLOverrideFrom(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String(feedOverrideSwitch)) {
            if (i + 1 < arguments.size()) {
                return arguments.at(i + 1);
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<QUrl> UpdaterDelegate::effectiveFeedURL() const {
    if (feedURLOverride) {
        return QUrl(*feedURLOverride, QUrl::StrictMode);
    }
    // Only the first number counts: "26.1.0" gives 26 and passes, "15.4.0" gives 15 and does not.
    // Text that is no number gives 0 and also fails.
    if (systemVersion_.section(QLatin1Char('.'), 0, 0).toUInt() >= 26) {
        // Host and port are taken from the bundle's feed, while scheme and path are replaced. A
        // missing key gives an empty URL without a host, which falls through to no answer.
        const QUrl bundleFeed(bundleText(feedURLKey).value_or(QString()), QUrl::StrictMode);
        if (!bundleFeed.host().isEmpty()) {
            QUrl modern;
            modern.setScheme(QStringLiteral("https"));
            modern.setHost(bundleFeed.host());
            modern.setPort(bundleFeed.port());
            modern.setPath(QLatin1String(modernFeedPath));
            return modern;
        }
    }
    return std::nullopt;
}

bool UpdaterDelegate::sharesStatistics(const platform::UserDefaults& defaults) {
    const std::optional<platform::PropertyList> share =
        defaults.object(QLatin1String(shareStatisticsKey));
    // The comparison is with an optional, so a stored value that is not a Boolean does not equal
    // false and counts as yes, as a missing one does.
    return !(share && share->toBoolean() == false);
}

std::vector<platform::FeedParameter> UpdaterDelegate::anonymousStatisticsParameters() {
    // This comes before the identifier is touched, so none is created for someone who has turned
    // statistics off.
    if (!sharesStatistics(defaults_)) {
        return {};
    }
    std::optional<QString> installID = defaults_.string(QLatin1String(installIDKey));
    if (!installID) {
        installID = uuidString(QUuid::createUuid());
        defaults_.set(QLatin1String(installIDKey), *installID);
    }
    auto orUnknown = [](const std::optional<QString>& text) {
        return text.value_or(QStringLiteral("?"));
    };
    return {
        {QStringLiteral("appVersion"), orUnknown(bundleText("CFBundleShortVersionString"))},
        {QStringLiteral("appBuild"), orUnknown(bundleText("CFBundleVersion"))},
        {QStringLiteral("osVersion"), systemVersion_},
        {QStringLiteral("installId"), *installID},
    };
}

QString UpdaterDelegate::versionText() const {
    return QStringLiteral("%1 (%2)").arg(bundleText("CFBundleShortVersionString").value_or("?"),
                                         bundleText("CFBundleVersion").value_or("?"));
}

// Nothing comes back both for a missing key and for a value that is not text; callers put "?" in
// its place.
std::optional<QString> UpdaterDelegate::bundleText(const char* key) const {
    const std::optional<platform::PropertyList> value = bundle_.object(QLatin1String(key));
    return value ? value->toString() : std::nullopt;
}

}  // namespace pellora

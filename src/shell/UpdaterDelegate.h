#pragma once

#include "platform/Bundle.h"
#include "platform/UpdateEngine.h"

#include <QStringList>

namespace pellora {

namespace platform {
class UserDefaults;
}

// What the update engine asks of the program: which feed to read and which parameters to add.
class UpdaterDelegate : public platform::UpdateEngineDelegate {
public:
    static constexpr const char* feedOverrideSwitch = "--update-feed";
    static constexpr const char* shareStatisticsKey = "ShareAnonymousUpdateStats";
    static constexpr const char* installIDKey = "AnonymousInstallID";
    static constexpr const char* feedURLKey = "PLUpdateFeedURL";
    static constexpr const char* modernFeedPath = "/appcast-modern.xml";

    // `systemVersion` is three numbers, as systemVersionText() gives them.
    UpdaterDelegate(platform::Bundle bundle, platform::UserDefaults& defaults,
                    QString systemVersion = platform::systemVersionText());

    // The feed given on the command line, used as it is (the engine refuses what is not https).
    std::optional<QString> feedURLOverride;

    // The address after the first `--update-feed` of `arguments` (the program's name first);
    // nothing when there is none or nothing follows it.
    static std::optional<QString> feedURLOverrideFrom(const QStringList& arguments);

    // Whether the anonymous statistics go with a check: yes unless a Boolean false is stored
    // ("NO" or 0 stored by hand does not turn them off).
    static bool sharesStatistics(const platform::UserDefaults& defaults);

    // Our version as people are shown it: "<short version> (<build>)", "?" for a missing one.
    QString versionText() const;

    std::optional<QUrl> effectiveFeedURL() const override;
    // Reads and may create the install identifier: main thread only, like the engine.
    std::vector<platform::FeedParameter> anonymousStatisticsParameters() override;

private:
    std::optional<QString> bundleText(const char* key) const;

    platform::Bundle bundle_;
    platform::UserDefaults& defaults_;
    QString systemVersion_;
};

}  // namespace pellora

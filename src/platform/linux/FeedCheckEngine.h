#pragma once

#include "platform/UpdateEngine.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSslConfiguration>

#include <chrono>
#include <optional>

class QNetworkReply;

namespace pellora::platform {

class UserDefaults;

// The update engine of this system: reads the feed over HTTPS, compares its newest release with
// our build and reports the result. Check-only: it never downloads a release or runs anything.
class FeedCheckEngine : public UpdateEngine {
    Q_OBJECT
public:
    static constexpr const char* automaticChecksKey = "PLAutomaticallyChecksForUpdates";
    static constexpr const char* lastCheckDateKey = "PLLastUpdateCheckDate";
    static constexpr qint64 maximumFeedSize = 1024 * 1024;

    struct Configuration {
        QString bundleFeedURL;  // the bundle's PLUpdateFeedURL; empty when it has none
        QString ownVersion;     // our CFBundleVersion
        QString userAgent;
        QString systemVersion = systemVersionText();
        // The certificates trusted: a test's own; unset, the system's, read at the first check
        // so that the start does not load the TLS library.
        std::optional<QSslConfiguration> tls;
        std::chrono::milliseconds transferTimeout{30000};
    };

    FeedCheckEngine(UserDefaults& defaults, Configuration configuration, QObject* parent = nullptr);
    ~FeedCheckEngine() override;

    void start(UpdateEngineDelegate* delegate) override;
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool on) override;
    std::optional<QDateTime> lastUpdateCheckDate() const override;
    bool canCheckForUpdates() const override;
    void checkForUpdatesInBackground() override { check(false); }
    void checkForUpdates() override { check(true); }

private:
    void check(bool userInitiated);
    void readSome();
    void replyFinished();
    UpdateCheckResult resultOf(QNetworkReply& reply);
    void finish(UpdateCheckResult result);

    UserDefaults& defaults_;
    Configuration configuration_;
    QNetworkAccessManager network_;
    UpdateEngineDelegate* delegate_ = nullptr;
    QPointer<QNetworkReply> reply_;
    QByteArray body_;
    bool userInitiated_ = false;
    bool tooLarge_ = false;
};

}  // namespace pellora::platform

#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QSysInfo>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace pellora {
class ServiceContext;
}

namespace pellora::platform {

// One parameter the engine adds to its feed requests.
struct FeedParameter {
    QString key;
    QString value;
    bool operator==(const FeedParameter&) const = default;
};

// One release the feed lists.
struct UpdateItem {
    QString version;       // the build, compared with our CFBundleVersion
    QString shortVersion;  // what people are shown
    QUrl pageURL;
    QUrl releaseNotesURL;
    QString minimumSystemVersion;  // empty when the release runs anywhere
    QString releaseNotes;          // plain text, possibly empty
};

// What one check came to.
struct UpdateCheckResult {
    enum class Outcome { UpdateAvailable, UpToDate, NoFeed, Failed };
    Outcome outcome = Outcome::Failed;
    bool userInitiated = false;
    UpdateItem item;  // the newest release, for UpdateAvailable
    QString error;    // for Failed: what went wrong, in words for people
};

// What the engine asks of the program before each request. Main thread only.
class UpdateEngineDelegate {
public:
    virtual ~UpdateEngineDelegate() = default;
    // The feed to read; nothing means the address in the bundle.
    virtual std::optional<QUrl> effectiveFeedURL() const = 0;
    // Parameters added to the request; may be empty.
    virtual std::vector<FeedParameter> anonymousStatisticsParameters() = 0;
};

// The update engine: reads the update feed and reports what it found. It never downloads or
// runs anything. Main thread only.
class UpdateEngine : public QObject {
    Q_OBJECT
public:
    ~UpdateEngine() override = default;

    // Starts the engine; `delegate` must outlive it. Until then no check can start.
    virtual void start(UpdateEngineDelegate* delegate) = 0;

    // Persisted by the engine; on unless turned off.
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    // When a check last read the feed; nothing before the first.
    virtual std::optional<QDateTime> lastUpdateCheckDate() const = 0;
    // Whether a check can start now: started and none in flight.
    virtual bool canCheckForUpdates() const = 0;

    // A check nobody asked for: the program tells only what is worth telling.
    virtual void checkForUpdatesInBackground() = 0;
    // A check the user asked for: every outcome is told.
    virtual void checkForUpdates() = 0;

    static std::unique_ptr<UpdateEngine> create(ServiceContext& context);

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    void checkFinished(const pellora::platform::UpdateCheckResult& result);
};

// Whether `url` is an https address with a host: the only feeds read and pages opened.
bool isSecureWebAddress(const QUrl& url);

// The system's version as three decimal numbers joined by ".": the leading numbers of the
// kernel version, padded with zeros ("6.1.0-18-amd64" gives "6.1.0", "6.5" gives "6.5.0").
QString systemVersionText(const QString& kernelVersion = QSysInfo::kernelVersion());

}  // namespace pellora::platform

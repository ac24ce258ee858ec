#pragma once

#include "fakes/FakeRunningApplication.h"
#include "platform/Workspace.h"

#include <QHash>

#include <map>
#include <mutex>

namespace pellora::test {

// An in-memory workspace. Installed applications and running instances are set by the test;
// launching records the request (journalled as "open <url>" with " activates" when asked) and
// starts nothing. Notices are sent only by launch(), quit() and wake(), at once, on the calling
// thread. Both running lists are the instances set by the test.
// Lookups are thread-safe and counted; the rest is main-thread only, like the real one.
class FakeWorkspace : public platform::Workspace {
    Q_OBJECT
public:
    FakeWorkspace();

    void install(const QString& bundleIdentifier, const QUrl& url,
                 platform::ApplicationIcon icon = {});
    void uninstall(const QString& bundleIdentifier);
    // How often urlForApplication() was asked for this identifier.
    int lookupCount(const QString& bundleIdentifier) const;

    // A running instance that was there before (no notice).
    std::shared_ptr<FakeRunningApplication> addRunning(std::optional<QString> bundleIdentifier,
                                                       pid_t pid);
    // An instance that starts now: added last and announced.
    std::shared_ptr<FakeRunningApplication> launch(std::optional<QString> bundleIdentifier,
                                                   pid_t pid);
    // The instance with this pid ends: removed and announced.
    void quit(pid_t pid);
    // The system woke from sleep.
    void wake() { Q_EMIT didWake(); }

    struct OpenRequest {
        QUrl application;
        QList<QUrl> urls;
        bool activates = false;
    };
    const std::vector<OpenRequest>& openRequests() const { return openRequests_; }
    const std::vector<QList<QUrl>>& revealRequests() const { return revealRequests_; }
    // The addresses given to openURL(), journalled as "open url <url>"; it answers urlAnswer.
    const QList<QUrl>& openedURLs() const { return openedURLs_; }
    bool urlAnswer = true;
    const std::shared_ptr<CallJournal>& journal() const { return journal_; }
    // The answer of openApplication() and openURLs(), and the error a refused open gives.
    bool openAnswer = true;
    QString openError = QStringLiteral("refused by the test");

    QList<QUrl> installedApplications() const override;
    std::optional<QUrl> urlForApplication(const QString& bundleIdentifier) const override;
    platform::ApplicationIcon iconForApplication(const QUrl& applicationURL) const override;
    bool openApplication(const QUrl& applicationURL, bool activates,
                         QString* error = nullptr) override;
    bool openURLs(const QList<QUrl>& urls, const QUrl& applicationURL, bool activates) override;
    void activateFileViewerSelecting(const QList<QUrl>& urls) override;
    bool openURL(const QUrl& url) override;
    std::vector<platform::RunningApplicationPtr> runningApplications() override;
    std::vector<platform::RunningApplicationPtr> knownRunningApplications() override;
    // How often the running list was read afresh (runningApplications()).
    int scanCount() const { return scans_; }

private:
    struct Installed {
        QUrl url;
        platform::ApplicationIcon icon;
    };

    mutable std::mutex mutex_;
    QHash<QString, Installed> installed_;
    mutable QHash<QString, int> lookups_;
    std::vector<std::shared_ptr<FakeRunningApplication>> running_;
    std::vector<OpenRequest> openRequests_;
    std::vector<QList<QUrl>> revealRequests_;
    QList<QUrl> openedURLs_;
    std::shared_ptr<CallJournal> journal_ = std::make_shared<CallJournal>();
    int scans_ = 0;
};

}  // namespace pellora::test

/*
 * Simulates the installed applications, the running ones and the requests to open or reveal
 * things. Installed applications and lookup counts sit behind a mutex, while the running list and
 * the request records are used without it. Applications added here share the workspace's journal,
 * so their requests and the workspace's own fall into one order. Launching and quitting are driven
 * by the test and update the running list before they signal.
 */
#include "fakes/FakeWorkspace.h"

#include <algorithm>

namespace pellora::test {

FakeWorkspace::FakeWorkspace() = default;

void FakeWorkspace::install(const QString& bundleIdentifier, const QUrl& url,
                            platform::ApplicationIcon icon) {
    std::lock_guard lock(mutex_);
    // Installing an identifier again replaces its URL and icon.
    installed_.insert(bundleIdentifier, Installed{url, std::move(icon)});
}

void FakeWorkspace::uninstall(const QString& bundleIdentifier) {
    std::lock_guard lock(mutex_);
    installed_.remove(bundleIdentifier);
}

int FakeWorkspace::lookupCount(const QString& bundleIdentifier) const {
    std::lock_guard lock(mutex_);
    // An identifier never looked up gives 0.
    return lookups_.value(bundleIdentifier);
}

QList<QUrl> FakeWorkspace::installedApplications() const {
    std::lock_guard lock(mutex_);
    QList<QUrl> urls;
    for (const Installed& installed : installed_) {
        urls.append(installed.url);
    }
    return urls;
}

std::optional<QUrl> FakeWorkspace::urlForApplication(const QString& bundleIdentifier) const {
    std::lock_guard lock(mutex_);
    // Counted before the search, so lookups of applications that are not installed count too.
    ++lookups_[bundleIdentifier];
    const auto it = installed_.constFind(bundleIdentifier);
    if (it == installed_.constEnd()) {
        return std::nullopt;
    }
    return it->url;
}

platform::ApplicationIcon FakeWorkspace::iconForApplication(const QUrl& applicationURL) const {
    std::lock_guard lock(mutex_);
    // Searches by URL, since the table is keyed by identifier; an unknown URL gives an empty icon.
    for (const Installed& installed : installed_) {
        if (installed.url == applicationURL) {
            return installed.icon;
        }
    }
    return {};
}

// Adds the application without a signal, as if it had been running before anyone was watching;
// launch() is the variant that announces it.
std::shared_ptr<FakeRunningApplication> FakeWorkspace::addRunning(
    std::optional<QString> bundleIdentifier, pid_t pid) {
    auto application =
        std::make_shared<FakeRunningApplication>(std::move(bundleIdentifier), pid, journal_);
    running_.push_back(application);
    return application;
}

std::shared_ptr<FakeRunningApplication> FakeWorkspace::launch(
    std::optional<QString> bundleIdentifier, pid_t pid) {
    auto application = addRunning(std::move(bundleIdentifier), pid);
    // Emitted once the application is in the running list, so a slot that asks for the list finds
    // it there.
    Q_EMIT didLaunchApplication(application);
    return application;
}

void FakeWorkspace::quit(pid_t pid) {
    const auto it = std::find_if(running_.begin(), running_.end(), [pid](const auto& app) {
        return app->processIdentifier() == pid;
    });
    if (it == running_.end()) {
        return;
    }
    // Holds the application across the erase, which drops the list's reference, so the signal can
    // still pass it on. By then the list no longer contains it.
    std::shared_ptr<FakeRunningApplication> application = *it;
    running_.erase(it);
    Q_EMIT didTerminateApplication(application);
}

bool FakeWorkspace::openApplication(const QUrl& applicationURL, bool activates, QString* error) {
    // Goes through openURLs() with no URLs, so it leaves the same kind of record and journal
    // entry. The error text is written only on failure and only if the caller gave a place for it.
    const bool opened = openURLs({}, applicationURL, activates);
    if (!opened && error) {
        *error = openError;
    }
    return opened;
}

bool FakeWorkspace::openURLs(const QList<QUrl>& urls, const QUrl& applicationURL, bool activates) {
    openRequests_.push_back({applicationURL, urls, activates});
    // Builds "open", the application, then each URL, with " activates" at the end if asked, all
    // separated by spaces. The entry is made whatever openAnswer says.
    QString call = QStringLiteral("open ") + applicationURL.toString();
    for (const QUrl& url : urls) {
        call += QLatin1Char(' ') + url.toString();
    }
    if (activates) {
        call += QStringLiteral(" activates");
    }
    journal_->record(call);
    return openAnswer;
}

void FakeWorkspace::activateFileViewerSelecting(const QList<QUrl>& urls) {
    // Keeps the URLs as one group per call, while the journal gets them joined into a single line.
    revealRequests_.push_back(urls);
    QStringList names;
    for (const QUrl& url : urls) {
        names.append(url.toString());
    }
    journal_->record(QStringLiteral("reveal ") + names.join(QLatin1Char(' ')));
}

bool FakeWorkspace::openURL(const QUrl& url) {
    openedURLs_.append(url);
    journal_->record(QStringLiteral("open url ") + url.toString());
    return urlAnswer;
}

std::vector<platform::RunningApplicationPtr> FakeWorkspace::runningApplications() {
    // Only this query counts as a scan; knownRunningApplications() returns the same list
    // uncounted, so a test can tell which of the two was used.
    ++scans_;
    return {running_.begin(), running_.end()};
}

std::vector<platform::RunningApplicationPtr> FakeWorkspace::knownRunningApplications() {
    return {running_.begin(), running_.end()};
}

}  // namespace pellora::test

/*
 * Finds applications by bundle identifier in the workspace's running list, or among the installed
 * ones when nothing runs, and sends messages to what it finds. The hide and quit calls reduce a
 * group to a set of identifiers, so an application listed twice is handled once, while openAll()
 * keeps the list and its order. Hiding is followed by a bounded chain of re-checks on the main
 * queue. Both quit calls share one loop that leaves this process for last. The delayed steps carry
 * copies of identifiers, not instances, and look the instances up again when they run.
 */
#include "shell/AppLauncher.h"

#include "platform/Dispatch.h"
#include "platform/WindowControl.h"
#include "platform/Workspace.h"
#include "shell/AccessibilityFunctions.h"
#include "shell/UsageTracker.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

#include <unistd.h>

namespace pellora::AppLauncher {

using platform::RunningApplication;
using platform::RunningApplicationPtr;

namespace {

using Message = bool (RunningApplication::*)();

QSet<QString> bundleIDsOf(const QList<AppItem>& items) {
    QSet<QString> bundleIDs;
    for (const AppItem& item : items) {
        bundleIDs.insert(item.bundleID);
    }
    return bundleIDs;
}

// As a second launch would tell it; nothing is awaited.
void sendReopenEvent(RunningApplication& application) {
    if (application.processIdentifier() > 0) {
        application.reopen();
    }
}

// Declared ahead because the check and its scheduling call each other.
void hideStillVisible(const QSet<QString>& bundleIDs, int remaining);

// remaining is the number of checks still allowed and is what ends the chain. From hideRetries = 3
// the checks run with 3, 2 and 1, about 0.15, 0.30 and 0.45 s after hideAll(); the call with 0
// schedules nothing. The set is captured by copy, since the caller's is gone by then.
void scheduleHideRetry(const QSet<QString>& bundleIDs, int remaining) {
    if (remaining < 1) {
        return;
    }
    platform::Dispatch::shared().mainAfter(
        hideRetryDelay, [bundleIDs, remaining] { hideStillVisible(bundleIDs, remaining); });
}

// Applications that showed themselves again, and those of the set started meanwhile.
void hideStillVisible(const QSet<QString>& bundleIDs, int remaining) {
    std::vector<RunningApplicationPtr> visible = runningApps(bundleIDs);
    std::erase_if(visible, [](const RunningApplicationPtr& app) { return app->isHidden(); });
    // A check that finds everything hidden ends the chain early, even with checks left; an
    // application that shows itself after that stays visible.
    if (visible.empty()) {
        return;
    }
    for (const RunningApplicationPtr& app : visible) {
        app->hide();
    }
    scheduleHideRetry(bundleIDs, remaining - 1);
}

// Our own process may be in the group: a signal to ourselves would end the loop half-way, so
// it is ended after every other message. A polite quit leaves through the event loop, so what
// runs at quit still runs.
void terminateRunning(const QSet<QString>& bundleIDs, Message message) {
    const pid_t ownPid = ::getpid();
    RunningApplicationPtr ourselves;
    for (const RunningApplicationPtr& app : runningApps(bundleIDs)) {
        if (app->processIdentifier() == ownPid) {
            ourselves = app;
            continue;
        }
        ((*app).*message)();
    }
    if (!ourselves) {
        return;
    }
    // The member pointer tells the two kinds of ending apart. The forced one acts on this process
    // right here, so nothing may follow it; the polite one is queued, so this call returns to its
    // caller before the quit begins.
    if (message == &RunningApplication::forceTerminate) {
        ourselves->forceTerminate();
    } else {
        platform::Dispatch::shared().mainAsync([] { QCoreApplication::quit(); });
    }
}

}  // namespace

bool launchOrActivate(const QString& bundleID) {
    if (const RunningApplicationPtr app = runningApp(bundleID)) {
        app->unhide();
        // Without window control the user is asked for access instead, and the application is
        // still reopened and activated, only without this step for its minimized windows.
        if (platform::WindowControl::shared().available()) {
            unminimizeAllWindows(app->processIdentifier());
        } else {
            promptForAccessibilityOnce();
        }
        sendReopenEvent(*app);
        app->activate(RunningApplication::Activation::AllWindows);
        // An application that already runs gives no launch notice, so its use is recorded here.
        // Recording it on the start path as well would count that use twice.
        UsageTracker::shared().recordUse(bundleID);
        return true;
    }
    platform::Workspace& workspace = platform::Workspace::shared();
    const std::optional<QUrl> url = workspace.urlForApplication(bundleID);
    if (!url) {
        return false;
    }
    // The tracker counts the start from the workspace's launch notice.
    workspace.openApplication(*url, true);
    return true;
}

void openAll(const QList<AppItem>& items) {
    platform::Dispatch& dispatch = platform::Dispatch::shared();
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The identifier is copied into the callback because the list may be gone when it runs.
        // The third item (i = 2) starts after 0.16 s, and an identifier listed twice gets both its
        // turns.
        dispatch.mainAfter(openStagger * static_cast<double>(i),
                           [bundleID = items[i].bundleID] { launchOrActivate(bundleID); });
    }
}

void hideAll(const QList<AppItem>& items) {
    const QSet<QString> bundleIDs = bundleIDsOf(items);
    // Each instance's state is read once, so the order holds while its windows change.
    std::vector<std::pair<bool, RunningApplicationPtr>> ordered;
    for (RunningApplicationPtr& app : runningApps(bundleIDs)) {
        const bool active = app->isActive();
        ordered.emplace_back(active, std::move(app));
    }
    // false sorts before true, and the stable sort keeps workspace order among equals: with A
    // active, the list A, B, C is hidden as B, C, A.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return !a.first && b.first; });
    for (const auto& entry : ordered) {
        entry.second->hide();
    }
    scheduleHideRetry(bundleIDs, hideRetries);
}

void quitAll(const QList<AppItem>& items) {
    terminateRunning(bundleIDsOf(items), &RunningApplication::terminate);
}

void forceQuitAll(const QList<AppItem>& items) {
    terminateRunning(bundleIDsOf(items), &RunningApplication::forceTerminate);
}

std::vector<RunningApplicationPtr> runningApps(const QSet<QString>& bundleIDs) {
    std::vector<RunningApplicationPtr> result;
    for (RunningApplicationPtr& app : platform::Workspace::shared().runningApplications()) {
        const std::optional<QString> bundleID = app->bundleIdentifier();
        if (bundleID && bundleIDs.contains(*bundleID)) {
            result.push_back(std::move(app));
        }
    }
    return result;
}

RunningApplicationPtr runningApp(const QString& bundleID) {
    for (RunningApplicationPtr& app : platform::Workspace::shared().runningApplications()) {
        // An empty optional never equals a string, so an instance without an identifier is passed
        // over even when bundleID is empty.
        if (app->bundleIdentifier() == bundleID) {
            return std::move(app);
        }
    }
    return nullptr;
}

void revealInFinder(const QString& bundleID) {
    platform::Workspace& workspace = platform::Workspace::shared();
    // When the application is not installed nothing is shown, and the caller gets no sign of it.
    if (const std::optional<QUrl> url = workspace.urlForApplication(bundleID)) {
        workspace.activateFileViewerSelecting({*url});
    }
}

void open(const QList<QUrl>& urls, const QString& bundleID) {
    platform::Workspace& workspace = platform::Workspace::shared();
    if (const std::optional<QUrl> url = workspace.urlForApplication(bundleID)) {
        workspace.openURLs(urls, *url, true);
    }
}

}  // namespace pellora::AppLauncher

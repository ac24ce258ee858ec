#pragma once

#include "platform/RunningApplication.h"
#include "store/AppItem.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <vector>

// Drives other applications, always named by bundle identifier: brings one forward or starts
// it, and opens, hides, quits or force-quits a group's applications. Stateless; every call is
// made on the main thread and returns at once, the deferred steps run later on the main queue.
// Running instances are those of the workspace's list, in its order; identifiers are compared
// exactly, and an instance without one never matches.
namespace pellora::AppLauncher {

// Seconds between the starts of openAll(), item i at i times this.
inline constexpr double openStagger = 0.08;
// Seconds between hideAll()'s re-checks, and how many there are at most.
inline constexpr double hideRetryDelay = 0.15;
inline constexpr int hideRetries = 3;

// Brings the running application forward (counted as a use), or starts it. False only when it
// is neither running nor installed; a start answers true at once, whatever its outcome.
bool launchOrActivate(const QString& bundleID);
// launchOrActivate() for every item: the first on the next turn of the main queue, item i
// i × 0.08 s later.
void openAll(const QList<AppItem>& items);
// Hides every running instance, the active one last, then re-hides what showed itself again.
void hideAll(const QList<AppItem>& items);
// Asks every running instance to quit, once each, in workspace order.
void quitAll(const QList<AppItem>& items);
// Ends every running instance at once, once each, in workspace order.
void forceQuitAll(const QList<AppItem>& items);

// The running instances whose identifier is in the set, in workspace order.
std::vector<platform::RunningApplicationPtr> runningApps(const QSet<QString>& bundleIDs);
// The first running instance with that identifier.
platform::RunningApplicationPtr runningApp(const QString& bundleID);

// Shows the installed application in the file manager.
void revealInFinder(const QString& bundleID);
// Opens the documents with the installed application.
void open(const QList<QUrl>& urls, const QString& bundleID);

}  // namespace pellora::AppLauncher

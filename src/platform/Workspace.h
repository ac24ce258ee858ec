#pragma once

#include "platform/RunningApplication.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace pellora {
class ServiceContext;
}

namespace pellora::platform {

// What an application's icon is drawn from: an image file it names, or a name in the icon
// theme. Both empty when it names none.
struct ApplicationIcon {
    QString filePath;
    QString themeName;
};

// The installed applications and the running ones.
//
// Installed applications are known by bundle identifier: a desktop entry (the identifier is its
// desktop-file ID without ".desktop") or a bundle folder `Name.app` in the user's Applications
// folder or one of its subfolders (the identifier from its Info.plist). A bundle folder wins over
// a desktop entry of the same identifier.
//
// Lookups may be called from any thread. Launching, listing and the notices are main-thread
// only; the notices are emitted on the main thread.
class Workspace : public QObject {
    Q_OBJECT
public:
    ~Workspace() override = default;

    // The installed application's location: the desktop file or the bundle folder.
    virtual std::optional<QUrl> urlForApplication(const QString& bundleIdentifier) const = 0;
    // The installed applications a person would choose from (not those that ask to stay out of
    // menus), one location per identifier, in no particular order.
    virtual QList<QUrl> installedApplications() const { return {}; }
    // What the icon of the application at `applicationURL` is drawn from.
    virtual ApplicationIcon iconForApplication(const QUrl& applicationURL) const = 0;

    // Starts the application at `applicationURL`. `activates` asks for its first window to come
    // to the front. Answers whether the start was handed to the system; the outcome is not
    // awaited. When it was not, `error` (when given) says why.
    virtual bool openApplication(const QUrl& applicationURL, bool activates,
                                 QString* error = nullptr) = 0;
    // Opens documents with the application at `applicationURL`: each file is one argument.
    virtual bool openURLs(const QList<QUrl>& urls, const QUrl& applicationURL, bool activates) = 0;
    // Shows the files selected in the file manager.
    virtual void activateFileViewerSelecting(const QList<QUrl>& urls) = 0;
    // Hands `url` to the desktop's default handler of its scheme; false when there is none or
    // it could not be started. Never falls back to another program (a browser).
    virtual bool openURL(const QUrl& url) = 0;

    // The running instances, read afresh, ordered by start time.
    virtual std::vector<RunningApplicationPtr> runningApplications() = 0;
    // The running instances as the launch and terminate notices told them, ordered by start
    // time, without reading anything afresh while someone receives the notices; otherwise the
    // same as runningApplications().
    virtual std::vector<RunningApplicationPtr> knownRunningApplications() = 0;

    static Workspace& shared();
    static std::unique_ptr<Workspace> create(ServiceContext& context);

Q_SIGNALS:
    void didLaunchApplication(const pellora::platform::RunningApplicationPtr& application);
    void didTerminateApplication(const pellora::platform::RunningApplicationPtr& application);
    // The system woke from sleep.
    void didWake();
};

}  // namespace pellora::platform
